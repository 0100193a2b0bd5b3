/*
 * Parses arbitrary bytes as XML, builds an object for each recognised child of DsObjects, and
 * sends it through reading, archiving and XML writing. The output is not compared with the input,
 * so only a crash, hang or sanitizer report counts as a finding.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/core/account/ds_object.h"
#include "src/core/account/lm_server_api.h"
#include "src/core/app/dom_utils.h"
#include "src/core/app/xml_document.h"
#include "src/core/app/xml_writer.h"

// A data-service reply's object list: every object it names reads itself
// from its element and writes itself out again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Comes before the factory is asked for objects by name, and runs again for every input.
  lumetra::RegisterDsObjectTypes();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  lumetra::DomDocumentPtr doc = lumetra::LoadXmlDocumentFromBytes(bytes);
  lumetra::DomNodePtr root = doc ? doc->GetDocumentElement() : nullptr;
  lumetra::DomNodePtr list = root ? lumetra::DomChildNamed(root, u"DsObjects") : nullptr;
  for (const lumetra::DomNodePtr& node : lumetra::DomGetChildNodes(list)) {
    lumetra::DsObjectPtr object = lumetra::DsObjectFactory::Create(lumetra::DomGetNodeName(node));
    // An element name the factory does not know is skipped.
    if (!object) continue;
    lumetra::DsObjectFromXml(*object, node);
    lumetra::Archive archive(true);
    object->Serialize(archive);
    lumetra::XmlWriter writer(3, true);
    archive.WriteXml(writer);
  }
  return 0;
}
