// The copy is one flat byte string, written and compared in the same order:
// the header, then per draw list its counts, its commands field by field
// (ImDrawCmd has padding, whose bytes mean nothing), its vertices and its
// indices. Comparing walks the live draw data against it without allocating;
// only a frame that differs is copied again, into the capacity already held.
#include "platform/gui/presented_frame.hpp"

#include <imgui.h>

#include <cstring>

namespace lumisk::gui::detail {
namespace {

// One routine serves both directions, so that they cannot drift apart: a
// writer appends each piece, a comparer checks it against the copy.
class Writer {
 public:
  explicit Writer(std::vector<std::byte>& out) : out_(out) {}
  bool piece(const void* data, std::size_t size) {
    if (size == 0) return true;
    const auto* bytes = static_cast<const std::byte*>(data);
    out_.insert(out_.end(), bytes, bytes + size);
    return true;
  }

 private:
  std::vector<std::byte>& out_;
};

class Comparer {
 public:
  explicit Comparer(const std::vector<std::byte>& copy) : copy_(copy) {}
  bool piece(const void* data, std::size_t size) {
    if (size == 0) return true;
    if (copy_.size() - at_ < size || std::memcmp(copy_.data() + at_, data, size) != 0) return false;
    at_ += size;
    return true;
  }
  bool at_end() const { return at_ == copy_.size(); }

 private:
  const std::vector<std::byte>& copy_;
  std::size_t at_ = 0;
};

template <class T, class Sink>
bool value(Sink& sink, const T& v) {
  return sink.piece(&v, sizeof v);
}

// False as soon as the sink refuses a piece.
template <class Sink>
bool walk(const ImDrawData& data, Sink& sink) {
  if (!value(sink, data.DisplayPos) || !value(sink, data.DisplaySize) ||
      !value(sink, data.FramebufferScale) || !value(sink, data.CmdListsCount))
    return false;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    if (!value(sink, list.CmdBuffer.Size) || !value(sink, list.VtxBuffer.Size) ||
        !value(sink, list.IdxBuffer.Size))
      return false;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (!value(sink, cmd.ClipRect) || !value(sink, cmd.TextureId) || !value(sink, cmd.VtxOffset) ||
          !value(sink, cmd.IdxOffset) || !value(sink, cmd.ElemCount) || !value(sink, cmd.UserCallback) ||
          !value(sink, cmd.UserCallbackData))
        return false;
    }
    // ImDrawVert (position, UV, colour) and ImDrawIdx have no padding.
    static_assert(sizeof(ImDrawVert) == sizeof(ImVec2) * 2 + sizeof(ImU32));
    if (!sink.piece(list.VtxBuffer.Data,
                    static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert)) ||
        !sink.piece(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx)))
      return false;
  }
  return true;
}

}  // namespace

bool PresentedFrame::same_as(const ImDrawData& data) const {
  if (!kept_) return false;
  Comparer comparer(bytes_);
  return walk(data, comparer) && comparer.at_end();
}

void PresentedFrame::keep(const ImDrawData& data) {
  bytes_.clear();
  Writer writer(bytes_);
  walk(data, writer);
  kept_ = true;
}

void PresentedFrame::forget() {
  kept_ = false;
}

}  // namespace lumisk::gui::detail
