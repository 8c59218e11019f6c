// The pack index DAT/HEADER.CMF built from the client's numbered packs: one
// record per pack DAT<n>.CMF (script packs excluded) in ascending pack
// number, each with the pack's CRC-32 as the code table lists it.
#pragma once

#include <string>
#include <vector>

#include "tools/gxpublish/client_scan.h"

namespace gxpublish {

// The uncompressed index for the numbered packs among FILES (their CRCs
// already computed), read from CLIENT_DIR. *BYTES is left empty when there
// is no numbered pack. False when a pack cannot be read as a pack, or two
// packs carry the same number.
bool BuildPackIndex(const std::string& client_dir, const std::vector<ClientFile>& files,
                    std::string* bytes, std::string* error);

}  // namespace gxpublish
