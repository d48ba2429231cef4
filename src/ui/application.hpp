// The application object the window shell runs: it owns the state and draws
// one frame of it per update.
#pragma once
#include <utility>

#include "platform/gui/shell.hpp"
#include "ui/app_state.hpp"
#include "ui/frame.hpp"

namespace lumisk::ui {

class LumiskApplication final : public gui::ShellApplication {
 public:
  explicit LumiskApplication(AppState state) : state_(std::move(state)) {}
  void update(gui::Frame& frame) override { update_frame(state_, frame); }

 private:
  AppState state_;
};

}  // namespace lumisk::ui
