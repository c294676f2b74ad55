// The window over SDL2 and OpenGL 3.3 core with ImGui's OpenGL 3 renderer. Frames run only when
// something asks for one: an input event, a repaint request (from any thread, through an SDL user
// event that wakes the wait) or a repaint deadline. Without any of them the loop sleeps in
// SDL_WaitEvent and uses no processor time.
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "font_atlas.h"
#include "imgui_feed.h"
#include "tabryn/desktop_ui/window.h"

// g++ 12 reports moves of the input-event variant as reading uninitialised members (a known false
// positive of its variant storage); the events here are always fully built.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace tabryn::ui {

namespace {

using Clock = std::chrono::steady_clock;

// The few GL calls made outside the renderer, resolved through SDL so the program needs no GL
// import library.
struct GlCalls {
  void(APIENTRY* viewport)(GLint, GLint, GLsizei, GLsizei) = nullptr;
  void(APIENTRY* clear_color)(GLfloat, GLfloat, GLfloat, GLfloat) = nullptr;
  void(APIENTRY* clear)(GLbitfield) = nullptr;
  void(APIENTRY* read_pixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) = nullptr;
  void(APIENTRY* pixel_store)(GLenum, GLint) = nullptr;
  const GLubyte*(APIENTRY* get_string)(GLenum) = nullptr;
  void(APIENTRY* get_integer)(GLenum, GLint*) = nullptr;
  void(APIENTRY* blend_func_separate)(GLenum, GLenum, GLenum, GLenum) = nullptr;
  // Each pointer is resolved through SDL_GL_GetProcAddress, which needs a current context. Returns
  // false if any entry point is missing.
  bool load() {
    viewport = reinterpret_cast<decltype(viewport)>(SDL_GL_GetProcAddress("glViewport"));
    clear_color = reinterpret_cast<decltype(clear_color)>(SDL_GL_GetProcAddress("glClearColor"));
    clear = reinterpret_cast<decltype(clear)>(SDL_GL_GetProcAddress("glClear"));
    read_pixels = reinterpret_cast<decltype(read_pixels)>(SDL_GL_GetProcAddress("glReadPixels"));
    pixel_store = reinterpret_cast<decltype(pixel_store)>(SDL_GL_GetProcAddress("glPixelStorei"));
    get_string = reinterpret_cast<decltype(get_string)>(SDL_GL_GetProcAddress("glGetString"));
    get_integer = reinterpret_cast<decltype(get_integer)>(SDL_GL_GetProcAddress("glGetIntegerv"));
    blend_func_separate = reinterpret_cast<decltype(blend_func_separate)>(SDL_GL_GetProcAddress("glBlendFuncSeparate"));
    return viewport && clear_color && clear && read_pixels && pixel_store && get_string && get_integer &&
           blend_func_separate;
  }
};

std::optional<Key> key_from_sdl(SDL_Keycode k) {
  // Letters, digits and F1 to F12 are mapped by offset, so Key::A..Z, Num0..9 and F1..F12 must be
  // contiguous and in order; e.g. SDLK_c gives Key::A + 2.
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
  switch (k) {
    case SDLK_DOWN: return Key::ArrowDown;
    case SDLK_LEFT: return Key::ArrowLeft;
    case SDLK_RIGHT: return Key::ArrowRight;
    case SDLK_UP: return Key::ArrowUp;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_TAB: return Key::Tab;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_RETURN: case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_SPACE: return Key::Space;
    case SDLK_INSERT: return Key::Insert;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    case SDLK_MINUS: return Key::Minus;
    // = and + map to the same key.
    case SDLK_EQUALS: case SDLK_PLUS: return Key::PlusEquals;
    // Unmapped keys give nullopt and are dropped by the event loop.
    default: return std::nullopt;
  }
}

Modifiers mods_from_sdl(uint16_t m) {
  Modifiers out;
  out.ctrl = (m & KMOD_CTRL) != 0;
  out.shift = (m & KMOD_SHIFT) != 0;
  out.alt = (m & KMOD_ALT) != 0;
  out.right_alt = (m & KMOD_RALT) != 0;
  // command mirrors ctrl, so shortcuts bound to command fire on ctrl. KMOD_ALT covers both alt
  // keys, so right_alt also sets alt.
  out.command = out.ctrl;
  return out;
}

// State shared by the window loop and the app. The loop writes the public fields, and the app's
// requests set flags that the loop reads on its next pass.
class SdlControl final : public WindowControl {
 public:
  SdlControl(SDL_Window* w, uint32_t repaint_event) : window_(w), repaint_event_(repaint_event), start_(Clock::now()) {}

  const std::vector<InputEvent>& frame_events() const override { return events; }
  bool close_requested() const override { return close_now; }
  void cancel_close() override { close_now = false; }
  // Does not stop at once: close_pending turns into close_now on the next frame, where the app
  // sees close_requested and can still call cancel_close.
  void close() override { close_pending = true; repaint_now = true; }
  void set_title(const std::string& title) override { SDL_SetWindowTitle(window_, title.c_str()); }
  void set_inner_size(float w, float h) override {
    // Sizes are rounded to the nearest pixel.
    SDL_SetWindowSize(window_, static_cast<int>(w + 0.5f), static_cast<int>(h + 0.5f));
    repaint_now = true;
  }
  void focus() override { SDL_RaiseWindow(window_); }
  // Each tag receives a copy of the next finished frame, delivered as an input event in the frame
  // after it.
  void capture_frame(uint64_t tag) override { captures.push_back(tag); repaint_now = true; }
  void request_repaint() override { repaint_now = true; }
  // Keeps the earliest of several deadlines; e.g. 50 ms then 20 ms leaves 20 ms. Fractions of a
  // microsecond are truncated.
  void request_repaint_after(double ms) override {
    auto at = Clock::now() + std::chrono::microseconds(static_cast<int64_t>(ms * 1000));
    if (!deadline || at < *deadline) deadline = at;
  }
  // The handle captures only the event type, so it can be called from any thread; the pushed event
  // wakes SDL_WaitEvent.
  RepaintHandle repaint_handle() override {
    uint32_t type = repaint_event_;
    return [type] {
      SDL_Event e{};
      e.type = type;
      SDL_PushEvent(&e);
    };
  }
  // Milliseconds since this control was built, on the steady clock.
  double monotonic_ms() const override {
    return std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
  }

  // The frame's events after the toolkit has taken its share.
  std::vector<InputEvent> events;
  std::vector<uint64_t> captures;
  std::optional<Clock::time_point> deadline;
  // Starts true, so the first frame is drawn without waiting.
  bool repaint_now = true;
  bool close_now = false;
  bool close_pending = false;

 private:
  SDL_Window* window_;
  uint32_t repaint_event_;
  Clock::time_point start_;
};

// The renderer's blend is for straight colours; the frame is premultiplied, so every draw list
// starts by switching the blend to (one, one minus source alpha) for colour and alpha alike.
GlCalls* g_blend_calls = nullptr;
// Runs through an ImGui user callback. g_blend_calls is set only while run_window holds loaded GL
// calls.
void premultiplied_blend_callback(const ImDrawList*, const ImDrawCmd*) {
  if (g_blend_calls) g_blend_calls->blend_func_separate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}
// After detail::premultiply_draw_data, a zero-element copy of each list's first command is
// inserted at the front, carrying the callback. The backend therefore switches the blend before
// any of that list is drawn, and the copy keeps the first command's clip rectangle and texture.
void premultiplied_blend(ImDrawData* data) {
  detail::premultiply_draw_data(data);
  if (data == nullptr) return;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    ImDrawList* list = data->CmdLists[l];
    if (list->CmdBuffer.Size == 0) continue;
    ImDrawCmd cmd = list->CmdBuffer[0];
    cmd.ElemCount = 0;
    cmd.UserCallback = premultiplied_blend_callback;
    cmd.UserCallbackData = nullptr;
    list->CmdBuffer.insert(list->CmdBuffer.begin(), cmd);
  }
}

std::string sdl_error(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// True only from app creation until the loop exits; other threads read it.
std::atomic<bool> g_window_running{false};

}  // namespace

bool window_running() { return g_window_running.load(); }

// SDL_PushEvent may be called from another thread. The loop treats SDL_QUIT as a close request;
// nothing is pushed when no window runs.
void request_quit_from_any_thread() {
  if (!g_window_running.load()) return;
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

namespace {
// OpenGL 3.3 core, double-buffered, with an 8-bit alpha and no depth or stencil. It must be set
// before the window is created.
void set_gl_attributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
}

// Null strings become empty. Needs a current context.
RendererInfo read_renderer(const GlCalls& glc) {
  auto str = [&](GLenum e) {
    const GLubyte* s = glc.get_string(e);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
  };
  RendererInfo info{str(GL_VENDOR), str(GL_RENDERER), str(GL_VERSION), 0};
  GLint max_texture = 0;
  glc.get_integer(GL_MAX_TEXTURE_SIZE, &max_texture);
  info.max_texture_size = max_texture;
  return info;
}
}  // namespace

// Creates a hidden 1x1 window and context, reads the renderer description, then tears everything
// down. The list holds at most one entry and is empty if video, the window, the context or the
// entry points fail.
std::vector<RendererInfo> probe_gl_adapters() {
  std::vector<RendererInfo> found;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return found;
  set_gl_attributes();
  SDL_Window* w = SDL_CreateWindow("probe", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (w != nullptr) {
    if (SDL_GLContext c = SDL_GL_CreateContext(w)) {
      SDL_GL_MakeCurrent(w, c);
      GlCalls glc;
      if (glc.load()) found.push_back(read_renderer(glc));
      SDL_GL_MakeCurrent(w, nullptr);
      SDL_GL_DeleteContext(c);
    }
    SDL_DestroyWindow(w);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return found;
}

// Setup runs in order: SDL, window, GL context, GL entry points, ImGui and its backends, then the
// app. When a step fails, the guards declared so far undo the earlier steps in reverse order.
// *created becomes true only once create succeeds.
std::expected<void, std::string> run_window(const WindowOptions& options, const AppCreator& create, bool* created,
                                            std::function<void(const RendererInfo&)> on_renderer) {
  if (created) *created = false;
  // Mesa reads this when the context is made: the software retry forces llvmpipe.
  if (options.software_gl) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // SDL's own SIGTERM handler does not wake a waiting event loop; the program handles the signals.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_APP_NAME, options.title.c_str());
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return std::unexpected(sdl_error("the video system didn't start"));
  // Declared right after SDL_Init, so SDL_Quit runs after every other guard.
  struct SdlQuit {
    ~SdlQuit() { SDL_Quit(); }
  } sdl_quit;
  // Without a display SDL falls back to drivers that show nothing; a desktop window must be seen,
  // so they count only when asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      std::getenv("SDL_VIDEODRIVER") == nullptr)
    return std::unexpected(std::string("no display to open the window on (is DISPLAY or WAYLAND_DISPLAY set?)"));

  set_gl_attributes();

  SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        options.width, options.height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) return std::unexpected(sdl_error("the window couldn't be created"));
  struct WindowGuard {
    SDL_Window* w;
    ~WindowGuard() { SDL_DestroyWindow(w); }
  } window_guard{window};
  SDL_SetWindowMinimumSize(window, options.min_width, options.min_height);
  // The icon is used only when the buffer holds icon_size*icon_size*4 bytes, e.g. 4096 for 32. The
  // surface is freed right after it is set as the icon.
  if (options.icon_rgba && options.icon_size > 0 &&
      options.icon_rgba->size() >= size_t{options.icon_size} * options.icon_size * 4) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(options.icon_rgba->data()),
                                                           static_cast<int>(options.icon_size),
                                                           static_cast<int>(options.icon_size), 32,
                                                           static_cast<int>(options.icon_size * 4), SDL_PIXELFORMAT_RGBA32);
    if (icon != nullptr) {
      SDL_SetWindowIcon(window, icon);
      SDL_FreeSurface(icon);
    }
  }

  SDL_GLContext gl = SDL_GL_CreateContext(window);
  if (gl == nullptr) return std::unexpected(sdl_error("the OpenGL 3.3 renderer didn't start"));
  struct GlGuard {
    SDL_GLContext c;
    ~GlGuard() { SDL_GL_DeleteContext(c); }
  } gl_guard{gl};
  SDL_GL_MakeCurrent(window, gl);
  // Swaps wait for the display refresh.
  SDL_GL_SetSwapInterval(1);
  GlCalls glc;
  if (!glc.load()) return std::unexpected(std::string("the OpenGL 3.3 renderer didn't start: missing entry points"));
  // glc is a local, so blend_reset clears the pointer when run_window returns.
  g_blend_calls = &glc;
  struct BlendReset {
    ~BlendReset() { g_blend_calls = nullptr; }
  } blend_reset;
  if (on_renderer) on_renderer(read_renderer(glc));

  IMGUI_CHECKVERSION();
  ImGuiContext* imgui = ImGui::CreateContext();
  struct ImGuiGuard {
    ImGuiContext* c;
    bool backends = false;
    ~ImGuiGuard() {
      if (backends) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
      }
      ImGui::DestroyContext(c);
    }
  } imgui_guard{imgui};
  ImGuiIO& io = ImGui::GetIO();
  // ImGui writes no settings or log files.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  if (!ImGui_ImplSDL2_InitForOpenGL(window, gl)) return std::unexpected(std::string("the window layer didn't start"));
  if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
    // The guard's backends flag is not set yet, so the SDL backend is shut down by hand here.
    ImGui_ImplSDL2_Shutdown();
    return std::unexpected(std::string("the OpenGL 3.3 renderer didn't start"));
  }
  imgui_guard.backends = true;
  // Our own event list feeds the toolkit; the key map indexes our keys, not SDL's scancodes.
  detail::install_key_map();

  // User event type sent by repaint handles.
  const uint32_t repaint_event = SDL_RegisterEvents(1);
  SdlControl control(window, repaint_event);
  // If the app fails to build, its error is returned before text input starts or the running flag
  // is set.
  auto made = create(control);
  if (!made) return std::unexpected(made.error());
  if (created) *created = true;
  std::unique_ptr<FrameHooks> app = std::move(*made);
  SDL_StartTextInput();
  g_window_running = true;
  struct Running {
    ~Running() { g_window_running = false; }
  } running;

  // Events the toolkit held back for the next frame; detail::feed_toolkit fills it.
  std::vector<InputEvent> carry;
  std::vector<InputEvent> captured;  // pictures for the next frame
  auto last_frame = Clock::now();
  bool settle_frame = false;
  for (;;) {
    // Wait for a reason to draw.
    RawInput raw;
    // A close() from the last frame becomes this frame's close.
    bool close_now = std::exchange(control.close_pending, false);
    bool input = false;
    // With a reason to draw, events are only polled. Otherwise the loop waits until the deadline,
    // or with no deadline for as long as it takes.
    bool want = control.repaint_now || settle_frame || !carry.empty() || !captured.empty() || close_now;
    SDL_Event ev;
    bool have = false;
    if (want) {
      have = SDL_PollEvent(&ev) != 0;
    } else if (control.deadline) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*control.deadline - Clock::now()).count();
      // The remaining time is capped at 2^30 ms so it fits in an int; a deadline already past is
      // only polled.
      have = ms <= 0 ? SDL_PollEvent(&ev) != 0 : SDL_WaitEventTimeout(&ev, static_cast<int>(std::min<int64_t>(ms, 1 << 30))) != 0;
    } else {
      have = SDL_WaitEvent(&ev) != 0;
    }
    // Drains every queued event, so a burst of input is handled in one frame.
    while (have) {
      switch (ev.type) {
        case SDL_QUIT:
          close_now = true;
          want = true;
          break;
        case SDL_WINDOWEVENT:
          // Any window event, such as a resize or expose, draws a frame; only a close event sets
          // close_now.
          if (ev.window.event == SDL_WINDOWEVENT_CLOSE) close_now = true;
          want = true;
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          if (auto k = key_from_sdl(ev.key.keysym.sym)) {
            raw.events.push_back(KeyEvent{*k, ev.type == SDL_KEYDOWN, ev.key.repeat != 0, mods_from_sdl(ev.key.keysym.mod)});
            input = true;
          }
          break;
        case SDL_TEXTINPUT:
          raw.events.push_back(TextEvent{ev.text.text});
          input = true;
          break;
        case SDL_MOUSEMOTION:
          raw.events.push_back(PointerMoved{static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y)});
          input = true;
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
          PointerButton b = ev.button.button == SDL_BUTTON_RIGHT    ? PointerButton::Secondary
                            : ev.button.button == SDL_BUTTON_MIDDLE ? PointerButton::Middle
                                                                    : PointerButton::Primary;
          raw.events.push_back(PointerButtonEvent{static_cast<float>(ev.button.x), static_cast<float>(ev.button.y), b,
                                                  ev.type == SDL_MOUSEBUTTONDOWN, mods_from_sdl(SDL_GetModState())});
          input = true;
          break;
        }
        case SDL_MOUSEWHEEL:
          raw.events.push_back(WheelEvent{static_cast<float>(ev.wheel.x), static_cast<float>(ev.wheel.y)});
          input = true;
          break;
        case SDL_DROPFILE:
          if (ev.drop.file != nullptr) {
            raw.dropped_files.emplace_back(ev.drop.file);
            // SDL allocates the dropped path, so it is freed once copied.
            SDL_free(ev.drop.file);
          }
          input = true;
          break;
        default:
          if (ev.type == repaint_event) want = true;
          break;
      }
      have = SDL_PollEvent(&ev) != 0;
    }
    if (control.deadline && Clock::now() >= *control.deadline) {
      control.deadline.reset();
      want = true;
    }
    // Nothing to draw, so the loop goes back to waiting.
    if (!want && !input) continue;

    // One frame.
    control.repaint_now = false;
    settle_frame = input;  // the toolkit settles hover and release states one frame after input
    control.close_now = close_now;
    // Carried events come first, then captured frames, then this round's raw events.
    std::vector<InputEvent> all = std::exchange(carry, {});
    for (auto& e : captured) all.push_back(std::move(e));
    captured.clear();
    for (auto& e : raw.events) all.push_back(std::move(e));
    raw.events = std::move(all);
    // The app sees the whole raw input before the toolkit filters it.
    app->raw_input_hook(raw);
    control.events = detail::feed_toolkit(std::move(raw.events), carry);

    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    io.DisplaySize = {static_cast<float>(ww), static_cast<float>(wh)};
    // The framebuffer scale is drawable over window size, e.g. a 1280-wide window with a 2560-wide
    // drawable gives 2.
    if (ww > 0 && wh > 0) io.DisplayFramebufferScale = {static_cast<float>(dw) / ww, static_cast<float>(dh) / wh};
    auto now = Clock::now();
    float dt = std::chrono::duration<float>(now - last_frame).count();
    // ImGui needs a positive step, so a zero interval falls back to 1/60 s.
    io.DeltaTime = dt > 0 ? dt : 1.0f / 60.0f;
    last_frame = now;

    // When before_frame returns true, the font texture is rebuilt before the new frame starts.
    if (app->before_frame()) {
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    // logic and ui both run inside the same ImGui frame, logic first.
    app->logic(control);
    app->ui(control);
    ImGui::Render();
    auto clear = app->clear_color();
    glc.viewport(0, 0, dw, dh);
    glc.clear_color(clear[0], clear[1], clear[2], clear[3]);
    glc.clear(GL_COLOR_BUFFER_BIT);
    ImDrawData* draw_data = ImGui::GetDrawData();
    premultiplied_blend(draw_data);
    ImGui_ImplOpenGL3_RenderDrawData(draw_data);
    if (!control.captures.empty() && dw > 0 && dh > 0) {
      // Read the finished frame before it is presented; GL's rows run bottom-up.
      auto pixels = std::make_shared<std::vector<uint8_t>>(size_t(dw) * size_t(dh) * 4);
      std::vector<uint8_t> flipped(pixels->size());
      glc.pixel_store(GL_PACK_ALIGNMENT, 1);
      glc.read_pixels(0, 0, dw, dh, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
      const size_t row = size_t(dw) * 4;
      // Copies row dh-1-y of the GL read into row y, turning the picture top-down.
      for (int y = 0; y < dh; ++y) std::memcpy(pixels->data() + size_t(y) * row, flipped.data() + size_t(dh - 1 - y) * row, row);
      for (uint64_t tag : control.captures)
        captured.push_back(CapturedFrame{tag, static_cast<uint32_t>(dw), static_cast<uint32_t>(dh), pixels});
      control.captures.clear();
    }
    SDL_GL_SwapWindow(window);
    // The loop exits after presenting a frame that ended with close_now still set; a cancel_close
    // during logic or ui keeps it running.
    if (control.close_now) break;
  }
  // on_exit runs before the guards tear down ImGui, GL and SDL.
  app->on_exit();
  return {};
}

}  // namespace tabryn::ui
