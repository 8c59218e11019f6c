#include "tools/gxlog/log_stream.h"

#include "base/log_record.h"
#include "base/text.h"

namespace gxlog {

std::string LineText(const std::u16string& record_text) {
  std::u16string_view v(record_text);
  if (v.size() >= 2 && v.substr(v.size() - 2) == u"\r\n") v.remove_suffix(2);
  return gx::Utf16ToUtf8(v);
}

bool LogStream::Feed(const void* data, std::size_t size) {
  if (failed_) return false;
  buffer_.append(static_cast<const char*>(data), size);
  return Decode(true);
}

bool LogStream::Finish() {
  if (failed_) return false;
  return Decode(false);
}

bool LogStream::Decode(bool allow_partial_tail) {
  if (buffer_.empty()) return true;
  gx::LogDecodeResult r = gx::DecodeLogRecords(
      reinterpret_cast<const std::uint8_t*>(buffer_.data()), buffer_.size(), allow_partial_tail,
      [this](const std::u16string& line) { on_line_(LineText(line)); });
  buffer_.erase(0, r.consumed);
  base_ += r.consumed;
  if (!r.ok) {
    failed_ = true;
    bad_offset_ = base_;  // the damaged record starts where decoding stopped
    error_ = r.error;
    return false;
  }
  return true;
}

}  // namespace gxlog
