// The GLFW + OpenGL 3 window that hosts the widget layer.
//
// Frames are driven by need: after each frame the shell sleeps in
// glfwWaitEventsTimeout until input arrives or the earliest repaint the frame
// asked for is due. A frame caused by input is followed by one more at once,
// because ImGui settles hover and release states one frame after the event.
//
// Every frame runs the application's update, but only a frame that would look
// different is rasterised and presented: with software OpenGL, drawing and
// swapping an unchanged window is nearly all that an idle window costs. What
// was presented is kept as a copy of its draw data; an expose, a resize or a
// focus change loses it, so the frame after one of those is always presented.
//
// Keys, typed characters and the loss of focus reach the toolkit through the
// shell's keyboard queue, a frame's share at a time, so that a key pressed and
// released between two frames is still seen; while some of it waits, the next
// frame comes at once.
#include "platform/gui/shell.hpp"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "platform/gui/imgui_layer.hpp"
#include "platform/gui/keyboard.hpp"
#include "platform/gui/presented_frame.hpp"

namespace lumisk::gui {
namespace {

using Clock = std::chrono::steady_clock;

// GLFW reports errors through a callback; the last one becomes the error text.
std::string& last_glfw_error() {
  static std::string text;
  return text;
}

void on_glfw_error(int code, const char* description) {
  last_glfw_error() = std::string(description != nullptr ? description : "unknown error") + " (GLFW error " +
                      std::to_string(code) + ")";
}

std::string glfw_failure(const char* what) {
  std::string text = what;
  if (!last_glfw_error().empty()) text += ": " + last_glfw_error();
  return text;
}

// Input arrived since the last frame: set by callbacks that ImGui's backend chains to.
bool g_input_seen = false;
// What the window shows may be gone (exposed, resized, focus changed): present the next frame.
bool g_shown_lost = false;
// Keyboard input waiting for the toolkit; the shell's own key, character and
// focus callbacks fill it in place of the backend's.
detail::KeyboardQueue g_keyboard;

static_assert(detail::KEY_SPACE == GLFW_KEY_SPACE && detail::KEY_A == GLFW_KEY_A &&
              detail::KEY_C == GLFW_KEY_C && detail::KEY_V == GLFW_KEY_V && detail::KEY_X == GLFW_KEY_X &&
              detail::KEY_Y == GLFW_KEY_Y && detail::KEY_Z == GLFW_KEY_Z);
static_assert(detail::KEY_ESCAPE == GLFW_KEY_ESCAPE && detail::KEY_ENTER == GLFW_KEY_ENTER &&
              detail::KEY_TAB == GLFW_KEY_TAB && detail::KEY_BACKSPACE == GLFW_KEY_BACKSPACE &&
              detail::KEY_INSERT == GLFW_KEY_INSERT && detail::KEY_DELETE == GLFW_KEY_DELETE &&
              detail::KEY_RIGHT == GLFW_KEY_RIGHT && detail::KEY_LEFT == GLFW_KEY_LEFT &&
              detail::KEY_DOWN == GLFW_KEY_DOWN && detail::KEY_UP == GLFW_KEY_UP &&
              detail::KEY_PAGE_UP == GLFW_KEY_PAGE_UP && detail::KEY_PAGE_DOWN == GLFW_KEY_PAGE_DOWN &&
              detail::KEY_HOME == GLFW_KEY_HOME && detail::KEY_END == GLFW_KEY_END &&
              detail::KEY_KEYPAD_ENTER == GLFW_KEY_KP_ENTER);
static_assert(detail::KEY_LEFT_SHIFT == GLFW_KEY_LEFT_SHIFT &&
              detail::KEY_LEFT_CONTROL == GLFW_KEY_LEFT_CONTROL &&
              detail::KEY_LEFT_ALT == GLFW_KEY_LEFT_ALT && detail::KEY_LEFT_SUPER == GLFW_KEY_LEFT_SUPER &&
              detail::KEY_RIGHT_SHIFT == GLFW_KEY_RIGHT_SHIFT &&
              detail::KEY_RIGHT_CONTROL == GLFW_KEY_RIGHT_CONTROL &&
              detail::KEY_RIGHT_ALT == GLFW_KEY_RIGHT_ALT && detail::KEY_RIGHT_SUPER == GLFW_KEY_RIGHT_SUPER);

void note_cursor(GLFWwindow*, double, double) {
  g_input_seen = true;
}
void note_button(GLFWwindow*, int, int, int) {
  g_input_seen = true;
}
void note_scroll(GLFWwindow*, double, double) {
  g_input_seen = true;
}
// These replace the backend's, which would write the key state at once: a
// repeat is the toolkit's to make.
void queue_key(GLFWwindow*, int key, int, int action, int) {
  g_input_seen = true;
  if (action != GLFW_REPEAT) g_keyboard.key(key, action == GLFW_PRESS);
}
void queue_char(GLFWwindow*, unsigned int codepoint) {
  g_input_seen = true;
  g_keyboard.character(codepoint);
}
void queue_focus(GLFWwindow*, int focused) {
  g_input_seen = true;
  g_shown_lost = true;
  if (focused == GLFW_FALSE) g_keyboard.focus_lost();
}
void note_enter(GLFWwindow*, int) {
  g_input_seen = true;
}
void note_size(GLFWwindow*, int, int) {
  g_input_seen = true;
  g_shown_lost = true;
}
void note_refresh(GLFWwindow*) {
  g_input_seen = true;
  g_shown_lost = true;
}

// Releases GLFW, the window and the toolkit in the right order, whatever way run_shell leaves.
struct Session {
  bool glfw = false;
  GLFWwindow* window = nullptr;
  ImGuiContext* context = nullptr;
  bool platform_backend = false;
  bool renderer_backend = false;
  std::unique_ptr<detail::Layer> layer;

  ~Session() {
    if (renderer_backend) ImGui_ImplOpenGL3_Shutdown();
    if (platform_backend) ImGui_ImplGlfw_Shutdown();
    layer.reset();
    if (context != nullptr) ImGui::DestroyContext(context);
    if (window != nullptr) glfwDestroyWindow(window);
    if (glfw) glfwTerminate();
  }
};

int to_pixels(float points, float scale) {
  return std::max(1, static_cast<int>(std::lround(points * scale)));
}

}  // namespace

Result<void, std::string> run_shell(std::string_view app_name, const WindowOptions& options,
                                    const AppCreator& creator) {
  last_glfw_error().clear();
  glfwSetErrorCallback(on_glfw_error);
  Session session;
  if (glfwInit() != GLFW_TRUE) return err(glfw_failure("cannot start the window system"));
  session.glfw = true;

  float scale = 1.0f;
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
    float sx = 1.0f, sy = 1.0f;
    glfwGetMonitorContentScale(monitor, &sx, &sy);
    if (sx > 0.0f) scale = sx;
  }

  // OpenGL 3.2 lets the renderer draw a frame of more than 64 K vertices per
  // panel (it honours ImDrawCmd::VtxOffset); a driver without it still gets
  // a 3.0 context, where the layer keeps each panel below that bound.
  std::string title = options.title.empty() ? std::string(app_name) : options.title;
  const char* shading_language = "#version 150";
  for (bool core : {true, false}) {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, core ? 2 : 0);
    if (core) {
      glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
      glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    }
    glfwWindowHint(GLFW_SAMPLES, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
    session.window =
        glfwCreateWindow(to_pixels(options.inner_size.x, scale), to_pixels(options.inner_size.y, scale),
                         title.c_str(), nullptr, nullptr);
    if (session.window != nullptr) break;
    shading_language = "#version 130";
  }
  if (session.window == nullptr) return err(glfw_failure("cannot open the window with an OpenGL 3 context"));
  GLFWwindow* window = session.window;

  // The window's own monitor decides the scale once it exists.
  float wx = scale, wy = scale;
  glfwGetWindowContentScale(window, &wx, &wy);
  if (wx > 0.0f && wx != scale) {
    scale = wx;
    glfwSetWindowSize(window, to_pixels(options.inner_size.x, scale), to_pixels(options.inner_size.y, scale));
  }
  if (options.min_inner_size) {
    glfwSetWindowSizeLimits(window, to_pixels(options.min_inner_size->x, scale),
                            to_pixels(options.min_inner_size->y, scale), GLFW_DONT_CARE, GLFW_DONT_CARE);
  }
  if (options.icon && options.icon->width > 0 && options.icon->height > 0 &&
      options.icon->rgba.size() >= std::size_t{options.icon->width} * options.icon->height * 4) {
    GLFWimage image;
    image.width = static_cast<int>(options.icon->width);
    image.height = static_cast<int>(options.icon->height);
    image.pixels = const_cast<unsigned char*>(options.icon->rgba.data());  // GLFW copies, never writes
    glfwSetWindowIcon(window, 1, &image);
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(options.vsync ? 1 : 0);

  // Installed before ImGui's backend, which keeps and chains to them. The
  // keyboard's callbacks are installed after it, in place of its own.
  g_input_seen = false;
  g_shown_lost = true;
  glfwSetCursorPosCallback(window, note_cursor);
  glfwSetMouseButtonCallback(window, note_button);
  glfwSetScrollCallback(window, note_scroll);
  glfwSetCursorEnterCallback(window, note_enter);
  glfwSetFramebufferSizeCallback(window, note_size);
  glfwSetWindowRefreshCallback(window, note_refresh);

  IMGUI_CHECKVERSION();
  session.context = ImGui::CreateContext();
  session.layer = std::make_unique<detail::Layer>(scale);
  session.layer->set_recording(false);
  if (!ImGui_ImplGlfw_InitForOpenGL(window, true))
    return err(std::string("cannot attach the toolkit to the window"));
  session.platform_backend = true;
  g_keyboard = {};
  glfwSetKeyCallback(window, queue_key);
  glfwSetCharCallback(window, queue_char);
  glfwSetWindowFocusCallback(window, queue_focus);
  if (!ImGui_ImplOpenGL3_Init(shading_language)) return err(std::string("cannot set up OpenGL 3 rendering"));
  session.renderer_backend = true;

  std::unique_ptr<ShellApplication> app = creator(CreationContext{scale});
  if (!app) return err(std::string("the application creator returned no application"));

  std::optional<Clock::time_point> repaint_at;
  bool follow_up = true;  // the first frames come at once
  detail::PresentedFrame shown;
  std::array<float, 4> shown_clear{};
  while (!glfwWindowShouldClose(window)) {
    if (!follow_up) {
      if (repaint_at) {
        auto left = std::chrono::duration<double>(*repaint_at - Clock::now()).count();
        if (left > 0) glfwWaitEventsTimeout(left);
        glfwPollEvents();
      } else {
        glfwWaitEvents();
      }
    } else {
      glfwPollEvents();
    }
    if (glfwWindowShouldClose(window)) break;
    bool from_input = g_input_seen;
    g_input_seen = false;
    bool due = repaint_at && Clock::now() >= *repaint_at;
    if (!from_input && !due && !follow_up) continue;  // a spurious wake-up

    // A request made during the frame counts from the frame's start.
    const Clock::time_point frame_start = Clock::now();
    const bool keys_wait = g_keyboard.feed(ImGui::GetIO());
    follow_up = from_input || keys_wait;

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    app->adjust_raw_input();
    ImGui::NewFrame();
    session.layer->draw([&](Frame& frame) { app->update(frame); });
    ImGui::Render();

    repaint_at.reset();
    if (auto delay = session.layer->repaint_request()) repaint_at = frame_start + *delay;

    ImDrawData* draw_data = ImGui::GetDrawData();
    const std::array<float, 4> clear = app->clear_colour();
    if (g_shown_lost) shown.forget();
    g_shown_lost = false;
    if (clear == shown_clear && shown.same_as(*draw_data)) continue;

    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(draw_data);
    glfwSwapBuffers(window);
    shown.keep(*draw_data);
    shown_clear = clear;
  }
  app->on_exit();
  app.reset();
  return {};
}

}  // namespace lumisk::gui
