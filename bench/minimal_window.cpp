// The peer that the window figures are measured against: the smallest
// Dear ImGui + GLFW + OpenGL 3 window, with ImGui's own font, that redraws and
// presents every frame at the program's idle rate (a frame every 80 ms) and at
// the program's window size. Nothing of the program is linked in.
//   minimal_window
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <chrono>
#include <cstdio>

int main() {
  if (glfwInit() != GLFW_TRUE) {
    std::fprintf(stderr, "minimal_window: no window system\n");
    return 1;
  }
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  GLFWwindow* window = glfwCreateWindow(980, 740, "Minimal", nullptr, nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "minimal_window: no OpenGL 3 window\n");
    glfwTerminate();
    return 1;
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 130");

  using Clock = std::chrono::steady_clock;
  constexpr auto interval = std::chrono::milliseconds(80);
  auto next = Clock::now();
  while (!glfwWindowShouldClose(window)) {
    double left = std::chrono::duration<double>(next - Clock::now()).count();
    if (left > 0) glfwWaitEventsTimeout(left);
    glfwPollEvents();
    if (Clock::now() < next) continue;
    next = Clock::now() + interval;

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("minimal", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted("A minimal window");
    ImGui::End();
    ImGui::Render();

    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.035f, 0.035f, 0.035f, 0.7f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
  }
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
