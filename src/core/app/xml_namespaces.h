#pragma once

// Namespace URIs that more than one part of the program names.

namespace lumetra {

// The layout documents' namespace; layout style sheets take their parameters
// in it. Only its path is fixed; the host is ours and is never fetched.
inline constexpr char16_t kLayoutNamespaceUri[] = u"http://schemas.orvella.net/layout/2008";
// Media RSS in its published form (with the final slash) and Atom 1.0.
inline constexpr char16_t kMediaRssNamespaceUri[] = u"http://search.yahoo.com/mrss/";
inline constexpr char16_t kAtomNamespaceUri[] = u"http://www.w3.org/2005/Atom";
inline constexpr char16_t kXsltNamespaceUri[] = u"http://www.w3.org/1999/XSL/Transform";
inline constexpr char16_t kXmlnsNamespaceUri[] = u"http://www.w3.org/2000/xmlns/";
inline constexpr char16_t kXmlNamespaceUri[] = u"http://www.w3.org/XML/1998/namespace";
// The photo-album EXIF and photo namespaces of the local files' metadata
// elements ("exif:", "gphoto:"), as the item style sheets read them.
inline constexpr char16_t kPicasaExifNamespaceUri[] = u"http://schemas.google.com/photos/exif/2007";
inline constexpr char16_t kPicasaPhotoNamespaceUri[] = u"http://schemas.google.com/photos/2007";

}  // namespace lumetra
