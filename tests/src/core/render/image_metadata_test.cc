#include "src/core/feeds/image_metadata.h"

#include <gtest/gtest.h>

#include <string>

#include "src/core/app/file_utils.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/xml_writer.h"
#include "tests/support/image_files.h"
#include "tests/support/temp_home.h"

namespace lumetra {
namespace {

std::u16string Fixture(const std::string& name) {
  return Utf8ToWideString(std::string(OV_SOURCE_DIR) + "/tests/data/images/" + name);
}

std::string MetadataOf(const std::u16string& path) {
  XmlWriter writer(0, true);
  ReadImageMetadata(path, writer);
  return WideToUtf8String(writer.GetText());
}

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
  const std::string text = (folder.path() / "notes.jpg").string();
  ASSERT_TRUE(ovtest::WriteBytes(text, "just some words"));
  const std::u16string notes = Utf8ToWideString(text);
  EXPECT_EQ(MetadataOf(notes), "<creation-date>" + FileDate(notes) + "</creation-date>\n");
  EXPECT_EQ(MetadataOf(Fixture("no_such_file.jpg")), "");
}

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
