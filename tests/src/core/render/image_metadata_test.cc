/*
 * Checks the XML text that ReadImageMetadata writes for pictures of several formats, and the float
 * formatting of FloatToWideString. Each test takes a stored picture or builds one's bytes, passes
 * its path through MetadataOf, and compares the whole output, so the order of elements, their
 * indentation and missing elements count as much as the values. Expected dates that come from the
 * file itself are read at run time through FileDate, because they change with the copy on disk.
 * The fixture class writes generated files into a temporary folder for formats that the built-in
 * codecs do not open.
 */
#include "src/core/feeds/image_metadata.h"

#include <gtest/gtest.h>

#include <string>

#include "src/core/app/file_utils.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/xml_writer.h"
#include "tests/support/image_files.h"
#include "tests/support/temp_home.h"
#include "tests/support/tiff_writer.h"

namespace lumetra {
namespace {

std::u16string Fixture(const std::string& name) {
  return Utf8ToWideString(std::string(OV_SOURCE_DIR) + "/tests/data/images/" + name);
}

// Runs the reader on a fresh writer, so the returned text holds only what this one call wrote. A
// path that yields nothing comes back as an empty string, which the missing-file check relies on.
std::string MetadataOf(const std::u16string& path) {
  XmlWriter writer(0, true);
  ReadImageMetadata(path, writer);
  return WideToUtf8String(writer.GetText());
}

// The expected text of the fallback date, in the form "May 01, 2008". It must use the same format
// as the reader's fallback, or each test that compares a file's own date fails.
std::string FileDate(const std::u16string& path) {
  return WideToUtf8String(GetFileTimeText(path, "%B %d, %Y"));
}

TEST(ReadImageMetadata, WritesTheSizeAndCameraFields) {
  // 40 x 30 stored with orientation 6: shown 30 wide and 40 high.
  EXPECT_EQ(MetadataOf(Fixture("meta_camera.jpg")),
            "<gphoto:width>30</gphoto:width>\n"
            "<gphoto:height>40</gphoto:height>\n"
            "<exif:tags>\n"
            "\t<exif:exposure>1/250</exif:exposure>\n"
            "\t<exif:focallength>50</exif:focallength>\n"
            "\t<exif:fstop>2.8</exif:fstop>\n"
            "\t<exif:iso>200</exif:iso>\n"
            "\t<exif:flash>true</exif:flash>\n"
            "\t<exif:make>Lumetra Optics</exif:make>\n"
            "\t<exif:model>LX-100</exif:model>\n"
            "</exif:tags>\n"
            "<copyright>(c) Ada Field</copyright>\n"
            "<creation-date>2008:05:01 10:20:30</creation-date>\n");
}

TEST(ReadImageMetadata, WritesEachValueTypeAsText) {
  // Here the camera fields hold values of unexpected types. A signed fraction keeps its sign and
  // its denominator ("-1/3"), a type with no text form gives a marker whose angle brackets are
  // escaped for XML, and the date falls back to the file's own.
  const std::u16string path = Fixture("meta_types.jpg");
  EXPECT_EQ(MetadataOf(path),
            "<gphoto:width>40</gphoto:width>\n"
            "<gphoto:height>30</gphoto:height>\n"
            "<exif:tags>\n"
            "\t<exif:exposure>2</exif:exposure>\n"
            "\t<exif:focallength>&lt;Unsupported data type&gt;</exif:focallength>\n"
            "\t<exif:fstop>-5</exif:fstop>\n"
            "\t<exif:iso>-1/3</exif:iso>\n"
            "\t<exif:flash>false</exif:flash>\n"
            "\t<exif:make>K</exif:make>\n"
            "\t<exif:model>7</exif:model>\n"
            "</exif:tags>\n"
            "<copyright>&lt;Unsupported data type&gt;</copyright>\n"
            "<creation-date>" +
                FileDate(path) + "</creation-date>\n");
}

TEST(ReadImageMetadata, FallsBackOnTheFilesOwnDate) {
  // No EXIF at all: the size, an empty tag list and the file's date.
  const std::u16string png = Fixture("meta_plain.png");
  // Without this check an empty date on both sides would match, and the comparison below would
  // pass without showing that any date was written.
  ASSERT_FALSE(FileDate(png).empty());
  EXPECT_EQ(MetadataOf(png),
            "<gphoto:width>24</gphoto:width>\n"
            "<gphoto:height>12</gphoto:height>\n"
            "<exif:tags>\n"
            "</exif:tags>\n"
            "<creation-date>" +
                FileDate(png) + "</creation-date>\n");
  // Not a picture: only the date. A missing file: nothing.
  ovtest::TempDir folder;
  // The name ends in .jpg but the content is plain text, so the result depends on what the file
  // holds and not on its extension.
  const std::string text = (folder.path() / "notes.jpg").string();
  ASSERT_TRUE(ovtest::WriteBytes(text, "just some words"));
  const std::u16string notes = Utf8ToWideString(text);
  EXPECT_EQ(MetadataOf(notes), "<creation-date>" + FileDate(notes) + "</creation-date>\n");
  EXPECT_EQ(MetadataOf(Fixture("no_such_file.jpg")), "");
}

// Files the built-in codecs do not open: their size from the metadata
// reader or the installed codecs, their camera fields by variant type.
class ReadImageMetadataOfOtherFormats : public ::testing::Test {
 protected:
  // Puts the bytes in the test's folder and returns the path in the form MetadataOf takes. The
  // check is EXPECT and not ASSERT because gtest's ASSERT macros work only in functions that
  // return void.
  std::u16string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (folder.path() / name).string();
    EXPECT_TRUE(ovtest::WriteBytes(path, bytes));
    return Utf8ToWideString(path);
  }
  // gtest builds a new fixture object for each test, so files written by one test are not seen by
  // another.
  ovtest::TempDir folder;
};

// What the files of the next test must give after their size. The creation date is in the long
// form here, while the JPEG in the first test gives its EXIF text unchanged ("2008:05:01
// 10:20:30").
constexpr char kCameraTags[] =
    "<exif:tags>\n"
    "\t<exif:exposure>1/250</exif:exposure>\n"
    "\t<exif:focallength>50</exif:focallength>\n"
    "\t<exif:fstop>2.8</exif:fstop>\n"
    "\t<exif:iso>200</exif:iso>\n"
    "\t<exif:flash>true</exif:flash>\n"
    "\t<exif:make>Kestrel Optics</exif:make>\n"
    "\t<exif:model>KX-7</exif:model>\n"
    "</exif:tags>\n"
    "<copyright>Wren Hollis</copyright>\n"
    "<creation-date>May 01, 2008</creation-date>\n";

TEST_F(ReadImageMetadataOfOtherFormats, WritesTheSizeAndCameraFieldsOfTiffAndRawFiles) {
  const ovtest::CameraFields camera;
  auto grey = [](int, int) { return ovtest::Rgba{128, 128, 128, 255}; };
  // The preview is 96 x 64 and the sensor picture 384 x 256, so a reader that took the wrong one
  // would give a different size.
  const std::string preview = ovtest::EncodeJpeg(96, 64, grey);
  struct Case {
    const char* name;
    std::string bytes;
    const char* size;
  } cases[] = {
      {"photo.tif", ovtest::EncodeTiff(40, 30, grey, &camera),
       "<gphoto:width>40</gphoto:width>\n<gphoto:height>30</gphoto:height>\n"},
      // Orientations 5 to 8 show the picture a quarter turned.
      {"turned.tif", ovtest::EncodeTiff(40, 30, grey, &camera, 6),
       "<gphoto:width>30</gphoto:width>\n<gphoto:height>40</gphoto:height>\n"},
      // A raw file's size is its sensor picture's, not its preview's.
      {"shot.dng", ovtest::EncodeDng(384, 256, preview, 96, 64, 1, &camera),
       "<gphoto:width>384</gphoto:width>\n<gphoto:height>256</gphoto:height>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MetadataOf(Write(c.name, c.bytes)), std::string(c.size) + kCameraTags);
  }
}

TEST_F(ReadImageMetadataOfOtherFormats, WritesEachVariantTypeAsText) {
  // Builds a small TIFF by hand so that each camera field can have a type of its own choosing:
  // bytes, longs, shorts, text, and unsigned and signed fractions. The pixel data is 8 * 4 * 3 =
  // 96 bytes, three for each pixel of the 8 x 4 picture.
  ovtest::TiffWriter tiff;
  const int ifd0 = tiff.AddIfd();
  tiff.Longs(ifd0, 256, {8});
  tiff.Longs(ifd0, 257, {4});
  tiff.Shorts(ifd0, 258, {8, 8, 8});
  tiff.Shorts(ifd0, 259, {1});
  tiff.Shorts(ifd0, 262, {2});
  tiff.Data(ifd0, 273, 279, std::string(8 * 4 * 3, '\x40'));
  tiff.Shorts(ifd0, 277, {3});
  tiff.Longs(ifd0, 278, {4});
  tiff.Bytes(ifd0, 271, ovtest::TiffWriter::kByte, {'K'});
  tiff.Longs(ifd0, 272, {7});
  const int exif = tiff.AddIfd();
  tiff.Rational(exif, 33434, 2, 1);
  tiff.SRational(exif, 37386, -1, 3);
  tiff.Shorts(exif, 33437, {5});
  tiff.Ascii(exif, 34855, "400");
  // The value is not zero, yet the expected flash text is "false": the reader must not treat every
  // nonzero value as a flash that fired.
  tiff.Bytes(exif, 37385, ovtest::TiffWriter::kByte, {0x10});
  tiff.Pointer(ifd0, 34665, exif);
  const std::u16string path = Write("types.tiff", tiff.Build(ifd0));
  EXPECT_EQ(MetadataOf(path),
            "<gphoto:width>8</gphoto:width>\n"
            "<gphoto:height>4</gphoto:height>\n"
            "<exif:tags>\n"
            "\t<exif:exposure>2</exif:exposure>\n"
            "\t<exif:focallength>&lt;Unsupported data type&gt;</exif:focallength>\n"
            "\t<exif:fstop>5</exif:fstop>\n"
            "\t<exif:iso>400</exif:iso>\n"
            "\t<exif:flash>false</exif:flash>\n"
            "\t<exif:make>K</exif:make>\n"
            "\t<exif:model>7</exif:model>\n"
            "</exif:tags>\n"
            "<creation-date>" +
                FileDate(path) + "</creation-date>\n");
}

TEST_F(ReadImageMetadataOfOtherFormats, GivesPicturesWithoutCameraFieldsTheirSizeAndFileDate) {
  auto blue = [](int, int) { return ovtest::Rgba{30, 40, 220, 255}; };
  // The metadata reader knows BMP, with no camera fields in it.
  const std::u16string bmp = Write("plain.bmp", ovtest::EncodeBmp(24, 12, blue));
  // The tag list is written even when it is empty, as for the PNG above; only the icon below goes
  // without it.
  EXPECT_EQ(MetadataOf(bmp),
            "<gphoto:width>24</gphoto:width>\n"
            "<gphoto:height>12</gphoto:height>\n"
            "<exif:tags>\n"
            "</exif:tags>\n"
            "<creation-date>" +
                FileDate(bmp) + "</creation-date>\n");
  // It does not know icons: the installed codec gives the size, and there
  // are no tags to list.
  const std::u16string ico = Write("mark.ico", ovtest::EncodeIco(32, blue));
  EXPECT_EQ(MetadataOf(ico),
            "<gphoto:width>32</gphoto:width>\n"
            "<gphoto:height>32</gphoto:height>\n"
            "<creation-date>" +
                FileDate(ico) + "</creation-date>\n");
}

// The text has just enough digits to identify the float. 2.8f must not show the digits it gains
// when widened to double, and 123456789 gives 123456792 because floats of that size are 8 apart.
TEST(FloatToWideString, WritesTheShortestTextOfTheFloat) {
  struct Case {
    float value;
    const char16_t* text;
  } cases[] = {
      {43, u"43"},
      {101, u"101"},
      {2.8f, u"2.8"},
      {0.004f, u"0.004"},
      {-0.5f, u"-0.5"},
      {1e20f, u"1e+20"},
      {123456789.0f, u"123456792"},
      {1.0f / 3, u"0.33333334"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FloatToWideString(c.value), c.text);
  }
}

}  // namespace
}  // namespace lumetra
