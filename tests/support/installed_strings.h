#pragma once

// The installation's string table for a test's views, so what they say is
// the text a person reads. The localization manager keeps the first path it
// was made with, so every test of a program names the same one.

namespace ovtest {

// On the application thread: points the "Localization" setting at the source
// tree's data/strings.xml and loads it; false when it does not load. The
// caller removes the setting's overrides at its end.
bool UseInstalledStrings();

}  // namespace ovtest
