/*
 * Runs scripts in a page and compares what they evaluate to, as text, with what the DOM members
 * should give. One test loads a page from a local server and sends a table of expressions through
 * Eval; the other builds a page from markup, registers listeners from script and fires events from
 * C++ with DispatchEvent. Script globals and changes to the tree last from one Eval to the next,
 * and script errors collect on the page.
 */
#include "platform/browser/page.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_data.h"
#include "tests/support/test_http_server.h"

namespace ovp {
namespace {

// Returns the value of the last expression in the source as text. A script that fails marks the
// test as failed but does not stop it.
std::string Eval(Page& page, const std::string& source) {
  std::string result;
  EXPECT_TRUE(page.RunScript(source, &result)) << source;
  return result;
}

// The DOM members, reached through a page as pages and site scripts reach
// them.
class DomBindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Route("/page.html",
                  ovtest::TestHttpServer::Response::Text(
                      ovtest::ReadTestData("browser/scripted_page.html"), "text/html"));
    server_.Route("/scripts/second.js",
                  ovtest::TestHttpServer::Response::Text(
                      ovtest::ReadTestData("browser/scripts/second.js"), "text/javascript"));
  }
  ovtest::TestHttpServer server_;
};

TEST_F(DomBindingsTest, ScriptSeesTheDomMembersPagesUse) {
  auto page = Page::Load(server_.Url("/page.html"));
  ASSERT_TRUE(page);
  // The rows share one page and run in order, so a row sees what earlier ones changed: the
  // caption's text is read before a later row replaces it. A null result stands for the page's own
  // address, which holds the server's port and is known only at run time.
  struct Case {
    const char* script;
    const char* result;
  } cases[] = {
      {"window.window === window && window.document === document", "true"},
      {"typeof eval + typeof setTimeout", "functionfunction"},
      {"location.href == document.URL && location.pathname", "/page.html"},
      {"String(location)", nullptr},
      {"document.getElementById('first').tagName", "IMG"},
      {"document.getElementById('first') === document.getElementsByTagName('img')[0]", "true"},
      {"document.getElementsByTagName('IMG').length", "2"},
      {"document.getElementById('gallery').getElementsByTagName('a').item(1).getAttribute('href')",
       "/photo/2"},
      {"document.getElementById('gallery').className", "photos wide"},
      {"document.getElementsByClassName(' wide  photos ').length", "1"},
      {"document.getElementsByClassName('photo').length", "0"},
      {"document.body.getElementsByClassName('wide')[0].id", "gallery"},
      {"document.getElementById('first').parentNode.tagName", "A"},
      {"document.getElementById('gallery').children.length", "3"},
      {"document.getElementById('caption').innerText", "Two photos here"},
      {"document.getElementById('missing')", "null"},
      {"document.getElementById('first').getAttribute('nope')", "null"},
      {"document.head.tagName + document.body.tagName", "HEADBODY"},
      {"var d = document.createElement('div'); d.setAttribute('data-x', '5');"
       "document.body.appendChild(d); d.id = 'made'; document.getElementById('made') === d",
       "true"},
      {"var r = document.getElementById('first').getBoundingClientRect();"
       "[r.left, r.top, r.right, r.bottom].join()",
       "10,20,110,100"},
      {"var e = document.getElementById('caption'); e.innerText = 'new'; e.innerHTML",
       "new"},
      {"document.getElementById('gallery').expando = 7;"
       "document.getElementById('gallery').expando",
       "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    std::string result = Eval(*page, c.script);
    if (c.result)
      EXPECT_EQ(c.result, result);
    else
      EXPECT_EQ(server_.Url("/page.html"), result);
  }
  EXPECT_TRUE(page->script_errors().empty());
}

TEST(DomBindings, ListenersRunInOrderAndThenTheHandler) {
  auto page = Page::FromMarkup("<img id=i>", "http://127.0.0.1/");
  // Four handlers for one event, added in three ways: addEventListener, attachEvent, whose event
  // name carries the "on" prefix and whose function reads window.event, and the onmouseover
  // property. The third function throws, to see that the one after it still runs.
  Eval(*page,
       "var got = []; var img = document.getElementById('i');"
       "function one(e) { got.push('1' + e.type + (e.target === img)); }"
       "img.addEventListener('mouseover', one, false);"
       "img.attachEvent('onmouseover', function () { got.push('2' + window.event.type); });"
       "img.addEventListener('mouseover', function () { throw new Error('boom'); });"
       "img.onmouseover = function () { got.push('h'); };");
  page->script().DispatchEvent(page->document()->GetElementById("i"), "mouseover");
  // The listener that throws leaves no entry of its own, and h still follows.
  EXPECT_EQ("1mouseovertrue,2mouseover,h", Eval(*page, "got.join()"));
  EXPECT_EQ(1u, page->script_errors().size()) << "a throwing listener is reported, not fatal";
  // Removal goes by function identity, which is why the first listener has a name. The omitted
  // third argument counts as false, the value it was added with.
  Eval(*page, "got = []; img.removeEventListener('mouseover', one);");
  page->script().DispatchEvent(page->document()->GetElementById("i"), "mouseover");
  EXPECT_EQ("2mouseover,h", Eval(*page, "got.join()"));
}

}  // namespace
}  // namespace ovp
