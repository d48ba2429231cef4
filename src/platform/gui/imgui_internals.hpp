// The one way into Dear ImGui's internal API (imgui_internal.h), which carries
// no promise of stability between releases. The layer reaches into it for item
// registration, active ids, clip rectangles, window scroll state and draw-list
// counters; each of these was checked against the release named below. A new
// release must be checked again before the number here is moved.
#pragma once
#include <imgui.h>
#include <imgui_internal.h>

static_assert(IMGUI_VERSION_NUM == 18600,
              "the widget layer uses ImGui internals as they stand in 1.86: check them against this release");
