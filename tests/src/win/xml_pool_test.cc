#include "src/win/xml_pool.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <libxml/xmlmemory.h>

#include "src/core/app/xml_document.h"
#include "src/win/dom_node_msxml.h"
#include "src/win/xml_library.h"

namespace lumetra {
namespace {

// A page of |items| items, enough to need several chunks.
std::string Page(int items) {
  std::string xml = "<rss><channel>";
  for (int i = 0; i < items; ++i) {
    xml += "<item><title>Photo " + std::to_string(i) + "</title><m url=\"/m/" + std::to_string(i) +
           ".jpg\" w=\"640\"/></item>";
  }
  return xml + "</channel></rss>";
}

xmlNodePtr Native(const DomNodePtr& node) {
  auto* xml = dynamic_cast<DomNodeMsxml*>(node.get());
  return xml ? xml->native() : nullptr;
}

TEST(XmlPool, PoolsSmallBlocksOnlyInsideAScope) {
  EnsureXmlLibrary();
  XmlPool pool;
  void* outside = xmlMalloc(40);
  void* small = nullptr;
  void* big = nullptr;
  {
    XmlPoolScope scope(&pool);
    small = xmlMalloc(40);
    big = xmlMalloc(64 * 1024);
    {
      XmlPoolScope off(nullptr);
      void* unpooled = xmlMalloc(40);
      EXPECT_FALSE(XmlPool::Owns(unpooled));
      xmlFree(unpooled);
    }
  }
  EXPECT_FALSE(XmlPool::Owns(outside));
  EXPECT_TRUE(XmlPool::Owns(small));
  EXPECT_FALSE(XmlPool::Owns(big));
  EXPECT_EQ(pool.chunk_count(), 1u);
  xmlFree(outside);
  xmlFree(big);
  xmlFree(small);  // a no-op until the pool ends
}

TEST(XmlPool, BlocksAreAlignedAndGrowWithTheirBytes) {
  EnsureXmlLibrary();
  XmlPool pool;
  std::vector<char*> blocks;
  {
    XmlPoolScope scope(&pool);
    for (size_t size : {1u, 7u, 8u, 24u, 120u, 4096u, 0u, 333u}) {
      auto* block = static_cast<char*>(xmlMalloc(size));
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
      std::memset(block, 'a' + static_cast<int>(blocks.size()), size);
      blocks.push_back(block);
    }
    // Neighbours do not overlap: each still holds its own bytes.
    EXPECT_EQ(blocks[3][23], 'd');
    EXPECT_EQ(blocks[4][0], 'e');
    // Growing inside the scope stays pooled; shrinking keeps the block.
    auto* grown = static_cast<char*>(xmlRealloc(blocks[4], 200));
    EXPECT_TRUE(XmlPool::Owns(grown));
    EXPECT_EQ(std::string(grown, 120), std::string(120, 'e'));
    EXPECT_EQ(xmlRealloc(grown, 10), grown);
    blocks[4] = grown;
  }
  // Outside, a pooled block grows into malloc's memory with its bytes.
  auto* moved = static_cast<char*>(xmlRealloc(blocks[4], 10000));
  ASSERT_NE(moved, nullptr);
  EXPECT_FALSE(XmlPool::Owns(moved));
  EXPECT_EQ(std::string(moved, 120), std::string(120, 'e'));
  xmlFree(moved);
  char* copy = nullptr;
  {
    XmlPoolScope scope(&pool);
    copy = xmlMemStrdup("pooled copy");
  }
  EXPECT_TRUE(XmlPool::Owns(copy));
  EXPECT_STREQ(copy, "pooled copy");
}

TEST(XmlPool, ParsedTreesLieInAPoolThatEndsWithTheirLastHolder) {
  EnsureXmlLibrary();
  const size_t before = XmlPool::ChunksInUse();
  DomNodePtr item;
  {
    DomDocumentPtr doc = LoadXmlDocumentFromBytes(0, Page(2000));
    ASSERT_NE(doc, nullptr);
    item = doc->GetDocumentElement()->GetFirstChildElement()->GetLastChildElement();
    EXPECT_TRUE(XmlPool::Owns(Native(item)));
    EXPECT_GT(XmlPool::ChunksInUse(), before + 1);
  }
  // The document pointer is gone; the held node keeps the whole pool.
  EXPECT_GT(XmlPool::ChunksInUse(), before + 1);
  EXPECT_EQ(item->GetFirstChildElement()->GetText(), u"Photo 1999");
  EXPECT_EQ(item->GetLastChildElement()->GetAttribute(u"url"), u"/m/1999.jpg");
  item.reset();
  EXPECT_EQ(XmlPool::ChunksInUse(), before);

  // A document that fails to parse gives its pool back at once.
  EXPECT_EQ(LoadXmlDocumentFromBytes(0, Page(500) + "<unclosed>"), nullptr);
  EXPECT_EQ(XmlPool::ChunksInUse(), before);
}

// A node moved into another document joins their arenas, and so their
// pools: both live until nothing of either is held.
TEST(XmlPool, MovedNodesKeepTheirPoolAlive) {
  EnsureXmlLibrary();
  const size_t before = XmlPool::ChunksInUse();
  DomNodePtr target_root;
  {
    DomDocumentPtr source = LoadXmlDocumentFromBytes(0, Page(1000));
    DomDocumentPtr target = LoadXmlDocumentFromBytes(0, "<kept/>");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    DomNodePtr item = source->GetDocumentElement()->GetFirstChildElement()->GetFirstChildElement();
    target_root = target->GetDocumentElement();
    target_root->AppendChild(item);
  }
  EXPECT_GT(XmlPool::ChunksInUse(), before);
  DomNodePtr item = target_root->GetFirstChildElement();
  EXPECT_EQ(item->GetFirstChildElement()->GetText(), u"Photo 0");
  item->SetAttribute(u"seen", u"a value longer than the pooled one was");
  EXPECT_EQ(item->GetAttribute(u"seen"), u"a value longer than the pooled one was");
  item.reset();
  target_root.reset();
  EXPECT_EQ(XmlPool::ChunksInUse(), before);
}

// Watches are for pooled documents: one sees libxml2's blocks while a pool lives.
TEST(XmlHeapWatch, SeesMallocdBlocksMadeOrFreed) {
  EnsureXmlLibrary();
  XmlPool live;
  void* before = xmlMalloc(16);
  struct Case {
    const char* name;
    void (*run)(XmlPool& pool, void*& block);
    bool changed;
  } cases[] = {
      {"nothing", [](XmlPool&, void*&) {}, false},
      {"a block made in a parse scope",
       [](XmlPool& pool, void*&) {
         XmlPoolScope scope(&pool);
         xmlFree(xmlMalloc(32));
         xmlFree(xmlMalloc(64 * 1024));
       },
       false},
      {"a block made", [](XmlPool&, void*&) { xmlFree(xmlMalloc(32)); }, true},
      {"a block grown", [](XmlPool&, void*& block) { block = xmlRealloc(block, 64 * 1024); }, true},
      {"a block freed",
       [](XmlPool&, void*& block) {
         xmlFree(block);
         block = nullptr;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool changed = false;
    {
      XmlHeapWatch watch(&changed);
      c.run(live, before);
    }
    EXPECT_EQ(changed, c.changed);
  }
  EXPECT_EQ(before, nullptr);

  // Another thread's block counts too.
  bool changed = false;
  {
    XmlHeapWatch watch(&changed);
    std::thread([] { xmlFree(xmlMalloc(8)); }).join();
  }
  EXPECT_TRUE(changed);
}

// A tree nothing changed is ended with its pool, without a walk; one that
// changed is walked. Either way every malloc'd part goes (the leak checker
// of the sanitizer builds sees any that stays) and nothing is freed twice.
TEST(XmlPool, TreesEndWholeWhetherChangedOrNot) {
  EnsureXmlLibrary();
  const std::string long_text(10000, 'x');
  const std::string xml = "<!DOCTYPE r [<!ATTLIST e key ID #IMPLIED><!ENTITY who \"me\">]>"
                          "<r xmlns:m=\"urn:m\"><e key=\"k1\">" + long_text +
                          "</e><e xml:id=\"k2\" m:a=\"" + long_text + "\">&who;</e>" +
                          Page(50) + "</r>";
  struct Case {
    const char* name;
    void (*change)(const DomDocumentPtr& doc);
  } cases[] = {
      {"read only",
       [](const DomDocumentPtr& doc) {
         DomNodeList all;
         doc->SelectNodes(u"//*", all);
         EXPECT_GT(all.size(), 100u);
         EXPECT_NE(doc->GetElementById(u"k1"), nullptr);
         EXPECT_EQ(all[1]->GetText().size(), 10000u);
         EXPECT_FALSE(doc->GetXml().empty());
       }},
      {"a node moved inside",
       [](const DomDocumentPtr& doc) {
         DomNodePtr root = doc->GetDocumentElement();
         root->AppendChild(root->GetFirstChildElement());
       }},
      {"a long text removed",
       [](const DomDocumentPtr& doc) {
         DomNodePtr e = doc->GetDocumentElement()->GetFirstChildElement();
         e->RemoveChild(e->GetFirstChild());
       }},
      {"an attribute set and one removed",
       [](const DomDocumentPtr& doc) {
         DomNodePtr e = doc->GetElementById(u"k1");
         e->SetAttribute(u"seen", u"yes");
         e->GetNextSiblingElement()->RemoveAttributeNS(u"urn:m", u"a");
       }},
      {"an element made",
       [](const DomDocumentPtr& doc) {
         doc->GetDocumentElement()->AppendChild(doc->CreateElement(u"new"));
       }},
  };
  const size_t before = XmlPool::ChunksInUse();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DomDocumentPtr doc = LoadXmlDocumentFromBytes(0, xml);
    ASSERT_NE(doc, nullptr);
    c.change(doc);
    doc.reset();
    EXPECT_EQ(XmlPool::ChunksInUse(), before);
  }
}

// More long texts than the pool lists: the tree is walked instead, and
// still every one of them goes exactly once.
TEST(XmlPool, TreesWithManyLongTextsEndWhole) {
  EnsureXmlLibrary();
  const size_t before = XmlPool::ChunksInUse();
  const std::string text(4200, 't');
  std::string xml = "<r>";
  for (int i = 0; i < 4200; ++i) xml += "<e>" + text + "</e>";
  xml += "</r>";
  DomDocumentPtr doc = LoadXmlDocumentFromBytes(0, xml);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetDocumentElement()->GetLastChildElement()->GetText().size(), text.size());
  doc.reset();
  EXPECT_EQ(XmlPool::ChunksInUse(), before);
}

// Together the trees pass what earlier documents left resident, so the
// threads also take fresh chunks while the next ones are being made ready.
TEST(XmlPool, ThreadsParseIntoTheirOwnPools) {
  EnsureXmlLibrary();
  const size_t before = XmlPool::ChunksInUse();
  constexpr int kItems = 12000;
  const std::string page = Page(kItems);
  std::vector<DomDocumentPtr> docs(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < docs.size(); ++i) {
    threads.emplace_back([&docs, &page, i] { docs[i] = LoadXmlDocumentFromBytes(0, page); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const DomDocumentPtr& doc : docs) {
    ASSERT_NE(doc, nullptr);
    DomNodePtr channel = doc->GetDocumentElement()->GetFirstChildElement();
    EXPECT_EQ(channel->GetFirstChildElement()->GetFirstChildElement()->GetText(), u"Photo 0");
    EXPECT_EQ(channel->GetLastChildElement()->GetFirstChildElement()->GetText(),
              u"Photo " + std::u16string(u"11999"));
    DomNodeList items;
    channel->GetElementsByTagName(u"m", items);
    EXPECT_EQ(items.size(), static_cast<size_t>(kItems));
  }
  // Ended on another thread than the one that filled them.
  std::thread([&docs] { docs.clear(); }).join();
  EXPECT_EQ(XmlPool::ChunksInUse(), before);
}

}  // namespace
}  // namespace lumetra
