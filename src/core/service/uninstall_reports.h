#pragma once

// The pending disable and uninstall reports, written into the product data
// folder after a version change so that an uninstall can send them. A first
// form: it records the call; the report messages come with the
// service-client issue.

namespace lumetra {

void WriteUninstallReports();

}  // namespace lumetra
