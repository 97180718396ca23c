// Forms: window classes with exactly one instance each, which is not loaded,
// loaded and hidden, or loaded and visible. Load creates the window and its
// controls from the design values and runs Form_Load; Show loads if needed
// and makes the window visible; Hide keeps it loaded; Unload runs
// Form_QueryUnload and destroys the window with its controls and timers.
// The process ends when no form is loaded any more.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/handles.h"

namespace fw {

class DrawnControl;
class FormSlot;
class Timer;

enum UnloadMode : std::int16_t { kFromControlMenu = 0, kFromCode = 1, kFromSessionEnd = 2 };

class Form : private platform::WindowHost {
 public:
  explicit Form(const platform::WindowDesign& design) : design_(design) {}
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // The window handle; valid from the load to the unload.
  platform::Hwnd hWnd() const;
  bool Visible() const { return visible_; }
  void Hide();

 protected:
  virtual void Form_Load() {}
  virtual void Form_QueryUnload(std::int16_t& /*Cancel*/, std::int16_t /*UnloadMode*/) {}
  virtual void Form_MouseMove(std::int16_t /*Button*/, std::int16_t /*Shift*/, float /*X*/,
                              float /*Y*/) {}
  // The shell has started afresh and shows none of the program's icons.
  virtual void Form_TaskbarCreated() {}

 private:
  friend class FormSlot;
  friend class Timer;
  friend class DrawnControl;

  void Create();
  void Destroy();
  void MakeVisible();

  void NativeMouseMove(std::int16_t x) override;
  void NativeTimer(std::uintptr_t timerId) override;
  void NativeClose(std::int16_t unloadMode) override;
  void NativeTaskbarCreated() override;
  const std::vector<platform::Drawable>& NativeDrawables() const override { return drawables_; }

  platform::WindowDesign design_;
  platform::NativeWindow* native_ = nullptr;
  FormSlot* slot_ = nullptr;
  bool visible_ = false;
  std::vector<Timer*> timers_;
  std::vector<DrawnControl*> controls_;
  std::vector<platform::Drawable> drawables_;
};

class FormSlot {
 public:
  using Factory = std::unique_ptr<Form> (*)();
  explicit FormSlot(Factory factory) : factory_(factory) {}

  Form& Load();
  void Show();
  void Hide();
  void Unload(std::int16_t unloadMode = kFromCode);
  Form* Instance() const { return form_.get(); }
  // Drops the instance without running its handlers (test teardown).
  void Discard();

 private:
  Factory factory_;
  std::unique_ptr<Form> form_;
};

template <class T>
FormSlot& SlotOf() {
  static FormSlot slot([]() -> std::unique_ptr<Form> { return std::make_unique<T>(); });
  return slot;
}

template <class T>
T& Load() {
  return static_cast<T&>(SlotOf<T>().Load());
}
template <class T>
void Show() {
  SlotOf<T>().Show();
}
template <class T>
void Hide() {
  SlotOf<T>().Hide();
}
template <class T>
void Unload() {
  SlotOf<T>().Unload();
}
// The instance while it is loaded, else null.
template <class T>
T* Loaded() {
  return static_cast<T*>(SlotOf<T>().Instance());
}

// Unloads every loaded form, the earliest loaded first.
void UnloadAll();
int LoadedCount();

// Tests: forget every form without running its handlers.
void DiscardAllForms();

// Loads the start-up form inside an event, then runs the event loop until
// no form is loaded any more.
void RunProgram(FormSlot& startup);
template <class T>
void Run() {
  RunProgram(SlotOf<T>());
}

}  // namespace fw
