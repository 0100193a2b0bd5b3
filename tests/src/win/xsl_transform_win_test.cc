/*
 * Compiles small style sheets from text and runs them over in-memory documents to check
 * parameters, extensions, file access, white space, threads and failures. Sheet puts the text
 * together, Compile turns it into a transform or null, Input parses the source, and RootText
 * reduces a result to one string to compare. The tests assert that Compile gave a transform before
 * they call Transform, except where a refusal to compile is an accepted outcome.
 */
#include "src/win/xsl_transform_win.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/string_utils.h"
#include "src/core/app/xml_document.h"
#include "src/core/app/xml_namespaces.h"
#include "tests/support/temp_home.h"

namespace lumetra {
namespace {

const std::string kLayout = WideToUtf8String(kLayoutNamespaceUri);

// |top| goes in front of the single root template, so params and variables given there are global;
// |body| becomes the template's content. Both are pasted in as XML text, so quotes and brackets
// must be well formed, and any prefix they use besides xsl must be declared through
// |extra_namespaces|.
std::string Sheet(const std::string& top, const std::string& body,
                  const std::string& extra_namespaces = "") {
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" " +
         extra_namespaces + ">" + top + "<xsl:template match=\"/\">" + body +
         "</xsl:template></xsl:stylesheet>";
}

// Loads the sheet free-threaded because Create gives null for one loaded with flags 0. Also gives
// null when the sheet does not compile, which the refusal tests rely on.
std::unique_ptr<XslTransform> Compile(const std::string& sheet) {
  return XslTransformWin::Create(LoadXmlDocumentFromBytes(kXmlFreeThreaded, sheet));
}

DomDocumentPtr Input(const std::string& xml = "<item><title>T</title></item>") {
  return LoadXmlDocumentFromBytes(0, xml);
}

std::u16string RootText(const DomDocumentPtr& doc) {
  return doc && doc->GetDocumentElement() ? doc->GetDocumentElement()->GetText() : u"<none>";
}

TEST(XslTransformWin, ParameterNamesFollowTheLayoutPrefix) {
  // Once the sheet declares the layout namespace, only names in it are listed, and without their
  // prefix: ly:title gives "title", while the plain count and the foreign xy:title are left out.
  auto with_layout = Compile(Sheet(
      "<xsl:param name=\"ly:title\"/><xsl:param name=\"count\"/><xsl:param name=\"xy:title\"/>",
      "<out/>", "xmlns:ly=\"" + kLayout + "\" xmlns:xy=\"urn:xy\""));
  ASSERT_NE(with_layout, nullptr);
  EXPECT_EQ(with_layout->GetParameterNames(), std::vector<std::u16string>{u"title"});

  // With no layout namespace declared the plain names count instead, in sheet order: a and d stay,
  // xy:b drops out for its prefix and c because it is a variable.
  auto without = Compile(Sheet("<xsl:param name=\"a\"/><xsl:param name=\"xy:b\"/>"
                               "<xsl:variable name=\"c\"/><xsl:param name=\"d\"/>",
                               "<out/>", "xmlns:xy=\"urn:xy\""));
  ASSERT_NE(without, nullptr);
  EXPECT_EQ(without->GetParameterNames(), (std::vector<std::u16string>{u"a", u"d"}));
}

TEST(XslTransformWin, CompilingNeedsAFreeThreadedStyleSheet) {
  const std::string good = Sheet("", "<out/>");
  EXPECT_EQ(XslTransformWin::Create(LoadXmlDocumentFromBytes(0, good)), nullptr);
  EXPECT_EQ(XslTransformWin::Create(nullptr), nullptr);
  EXPECT_NE(Compile(good), nullptr);
  // Well-formed XML is not enough: this has no style sheet root, the next sheet holds an XPath
  // expression that does not parse, and the last one imports another sheet.
  EXPECT_EQ(Compile("<not-a-sheet/>"), nullptr);
  EXPECT_EQ(Compile(Sheet("", "<xsl:value-of select=\"((\"/>")), nullptr);
  EXPECT_EQ(Compile(Sheet("<xsl:import href=\"other.xsl\"/>", "<out/>")), nullptr);
}

TEST(XslTransformWin, ParametersArriveAsTextInTheLayoutNamespace) {
  // The bar separates the parameter from the input's own title, so "default|T" shows in one string
  // that the parameter kept its default and that the input was read.
  auto transform = Compile(Sheet(
      "<xsl:param name=\"ly:title\" select=\"'default'\"/>",
      "<out><xsl:value-of select=\"$ly:title\"/>|<xsl:value-of select=\"item/title\"/></out>",
      "xmlns:ly=\"" + kLayout + "\""));
  ASSERT_NE(transform, nullptr);
  // Values must come back character for character. Were "/item/title" evaluated as XPath, the
  // result would be "T|T"; "/item/title|T" shows that it stayed text. Names the sheet does not
  // declare, or that are no XML names, must leave the default in place and not fail the transform.
  struct Case {
    const char* name;
    XslTransform::Parameters parameters;
    std::u16string expected;
  } cases[] = {
      {"defaults", {}, u"default|T"},
      {"plain", {{u"title", u"Holiday"}}, u"Holiday|T"},
      {"looks like a function", {{u"title", u"document('/etc/passwd')"}},
       u"document('/etc/passwd')|T"},
      {"looks like a path", {{u"title", u"/item/title"}}, u"/item/title|T"},
      {"both quotes", {{u"title", u"it's \"quoted\""}}, u"it's \"quoted\"|T"},
      {"last one wins", {{u"title", u"first"}, {u"title", u"second"}}, u"second|T"},
      {"unknown and bad names", {{u"other", u"x"}, {u"not a name", u"y"}}, u"default|T"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RootText(transform->Transform(Input(), c.parameters)), c.expected);
  }
}

TEST(XslTransformWin, UnprefixedParametersOfSheetsWithoutTheLayoutNamespace) {
  auto transform = Compile(Sheet("<xsl:param name=\"title\" select=\"'default'\"/>",
                                 "<out><xsl:value-of select=\"$title\"/></out>"));
  ASSERT_NE(transform, nullptr);
  EXPECT_EQ(RootText(transform->Transform(Input(), {{u"title", u"given"}})), u"given");
}

TEST(XslTransformWin, StyleSheetsNeitherReadNorWriteFiles) {
  ovtest::TempDir dir;
  const std::filesystem::path secret = dir.path() / "secret.xml";
  // The temporary stream closes at the end of this statement, so the content is on disk before the
  // sheet asks for it.
  std::ofstream(secret) << "<s>TOP-SECRET</s>";
  const std::filesystem::path written = dir.path() / "written.xml";
  auto reader = Compile(Sheet(
      "", "<out><xsl:value-of select=\"document('file://" + secret.string() + "')\"/></out>"));
  ASSERT_NE(reader, nullptr);
  DomDocumentPtr read = reader->Transform(Input(), {});
  // Both outcomes pass: no result at all, or a result without the file's text.
  if (read) {
    EXPECT_EQ(read->GetXml().find(u"TOP-SECRET"), std::u16string::npos);
  }

  // Written out in full because Sheet fixes version 1.0 and xsl:document belongs to the 1.1 draft.
  // The sheet may be refused or may run; either way the file must not appear.
  auto writer = Compile(
      "<xsl:stylesheet version=\"1.1\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:template match=\"/\"><xsl:document href=\"" +
      written.string() + "\"><x/></xsl:document><out/></xsl:template></xsl:stylesheet>");
  if (writer) writer->Transform(Input(), {});
  EXPECT_FALSE(std::filesystem::exists(written));
}

TEST(XslTransformWin, NodeSetExtensionAndOutputDocuments) {
  // In XSLT 1.0 a variable with element content is a result tree fragment that paths cannot step
  // into; node-set turns it into nodes that for-each can walk. exclude-result-prefixes keeps the
  // msxsl declaration off <out>, which the exact comparison below needs.
  auto transform = Compile(Sheet(
      "<xsl:variable name=\"v\"><a>1</a><a>2</a></xsl:variable>",
      "<out><xsl:for-each select=\"msxsl:node-set($v)/a\"><b><xsl:value-of select=\".\"/></b>"
      "</xsl:for-each></out>",
      "xmlns:msxsl=\"urn:schemas-microsoft-com:xslt\" exclude-result-prefixes=\"msxsl\""));
  ASSERT_NE(transform, nullptr);
  DomDocumentPtr result = transform->Transform(Input(), {});
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetXml(), u"<out><b>1</b><b>2</b></out>\r\n");
  // Output nodes move into other documents and outlive the result.
  DomDocumentPtr other = LoadXmlDocumentFromBytes(0, "<holder/>");
  // Appending takes the root out of the result. Both the result and the transform are then dropped
  // before the text is read, so the moved nodes must not depend on either.
  other->GetDocumentElement()->AppendChild(result->GetDocumentElement());
  result.reset();
  transform.reset();
  EXPECT_EQ(other->GetXml(), u"<holder><out><b>1</b><b>2</b></out></holder>\r\n");
}

TEST(XslTransformWin, WhiteSpaceKeepingFollowsTheInput) {
  // The sheet writes the same single space in both runs; only the input's load flags differ. Flags
  // 0 lose the space in the output, kXmlKeepWhiteSpace keeps it.
  auto transform = Compile(Sheet("", "<out><xsl:text xml:space=\"preserve\"> </xsl:text><x/></out>"));
  ASSERT_NE(transform, nullptr);
  DomDocumentPtr dropped = transform->Transform(Input(), {});
  DomDocumentPtr kept = transform->Transform(
      LoadXmlDocumentFromBytes(kXmlKeepWhiteSpace, "<item/>"), {});
  ASSERT_NE(dropped, nullptr);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(dropped->GetXml(), u"<out><x/></out>\r\n");
  EXPECT_EQ(kept->GetXml(), u"<out> <x/></out>\r\n");
}

TEST(XslTransformWin, OneTransformServesTwoThreads) {
  auto transform = Compile(Sheet(
      "<xsl:param name=\"ly:n\"/>",
      "<out><xsl:for-each select=\"item/v\"><xsl:value-of select=\"concat($ly:n, .)\"/>"
      "</xsl:for-each></out>",
      "xmlns:ly=\"" + kLayout + "\""));
  ASSERT_NE(transform, nullptr);
  // The input is free-threaded too, since both threads read this one document at the same time.
  DomDocumentPtr shared = LoadXmlDocumentFromBytes(kXmlFreeThreaded,
                                                   "<item><v>1</v><v>2</v><v>3</v></item>");
  auto work = [&](const std::u16string& tag, int* good) {
    for (int i = 0; i < 50; ++i) {
      DomDocumentPtr result = transform->Transform(shared, {{u"n", tag}});
      // With tag "a" the text must be "a1a2a3"; a parameter leaking over from the other thread's
      // run would put a "b" in it. Each thread counts into its own int, which is read only after
      // the joins.
      if (RootText(result) == tag + u"1" + tag + u"2" + tag + u"3") ++*good;
    }
  };
  int a = 0, b = 0;
  std::thread t1(work, u"a", &a), t2(work, u"b", &b);
  t1.join();
  t2.join();
  EXPECT_EQ(a, 50);
  EXPECT_EQ(b, 50);
}

TEST(XslTransformWin, FailedTransformsGiveNothing) {
  // The sheet is valid and compiles; it is the terminating message that ends the run, so the
  // failure shows in Transform and not in Compile.
  auto transform = Compile(Sheet("", "<xsl:message terminate=\"yes\">stop</xsl:message>"));
  ASSERT_NE(transform, nullptr);
  EXPECT_EQ(transform->Transform(Input(), {}), nullptr);
  EXPECT_EQ(transform->Transform(nullptr, {}), nullptr);
}

}  // namespace
}  // namespace lumetra
