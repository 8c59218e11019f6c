#include "tools/gxpublish/publish_plan.h"

#include <set>

namespace gxpublish {
namespace {

// Fills the version fields from the previous record when the file is the
// same; returns whether it is.
bool KeepIfUnchanged(const PlanInput& input, gx::CodeTableRecord* record, PublishPlan* plan) {
  record->nPatchVersion = input.version;
  record->dwPatchTime = input.time;
  if (input.previous == nullptr) return false;
  const auto old = input.previous->code.find(record->strFileName);
  if (old == input.previous->code.end()) return false;
  const gx::CodeTableRecord& o = old->second;
  // A record claiming the new version or a later one cannot point at an
  // existing folder.
  if (o.strDirectory != record->strDirectory || o.nFileSize != record->nFileSize ||
      o.dwCRC != record->dwCRC || o.nPatchVersion >= input.version)
    return false;
  if (input.previously_served && !input.previously_served(o)) {
    plan->republished.push_back(o.LocalPath());
    return false;
  }
  record->nPatchVersion = o.nPatchVersion;
  record->dwPatchTime = o.dwPatchTime;
  return true;
}

}  // namespace

bool MakePublishPlan(const PlanInput& input, PublishPlan* plan, std::string* error) {
  *plan = PublishPlan{};
  for (const ClientFile& f : *input.files) {
    if (input.index && f.name == kIndexName) {
      *error = "client file " + f.LocalPath() + " has the name of the generated pack index " +
               kIndexDirectory + kIndexName;
      return false;
    }
    gx::CodeTableRecord r;
    r.strDirectory = f.directory;
    r.strFileName = f.name;
    r.dwCRC = f.crc;
    r.nFileSize = static_cast<std::int64_t>(f.size);
    r.bScriptPack = f.script_pack;
    if (!KeepIfUnchanged(input, &r, plan)) plan->changed.push_back(&f);
    if (!plan->code.try_emplace(f.name, std::move(r)).second) {
      *error = "duplicate file name " + f.name;
      return false;
    }
  }
  if (input.index) {
    gx::CodeTableRecord r;
    r.strDirectory = kIndexDirectory;
    r.strFileName = kIndexName;
    r.dwCRC = input.index->crc;
    r.nFileSize = static_cast<std::int64_t>(input.index->size);
    plan->index_changed = !KeepIfUnchanged(input, &r, plan);
    plan->code.emplace(kIndexName, std::move(r));
  }
  for (const auto& [name, record] : plan->code)
    if (record.nPatchVersion != input.version) plan->kept.push_back(&record);

  if (input.previous == nullptr) return true;
  std::set<std::string, gx::Utf16Less> present;
  for (const auto& [name, record] : plan->code) present.insert(record.LocalPath());
  auto add_delete = [&](const gx::CodeTableRecord& old) {
    gx::CodeTableRecord r = old;
    // Earlier delete records already carry the leading "/".
    if (r.strDirectory.empty() || r.strDirectory.front() != '/')
      r.strDirectory = "/" + r.strDirectory;
    const std::string local = r.LocalPath().substr(1);
    if (present.count(local) != 0) return;
    if (!IsSafeRelativePath(local, nullptr)) {
      plan->unsafe_deletes.push_back(local);
      return;
    }
    plan->deletes.try_emplace(r.LocalPath(), std::move(r));
  };
  for (const auto& [name, old] : input.previous->code) add_delete(old);
  for (const auto& [key, old] : input.previous->deletes) add_delete(old);
  return true;
}

}  // namespace gxpublish
