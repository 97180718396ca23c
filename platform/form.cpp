#include "platform/form.h"

#include <algorithm>

#include "platform/controls.h"
#include "platform/events.h"
#include "platform/timer.h"

namespace fw {
namespace {

// Loaded forms in load order.
std::vector<FormSlot*>& LoadedSlots() {
  static std::vector<FormSlot*> slots;
  return slots;
}

// Forms unloaded during an event; freed when the outermost event returns,
// since the handler that unloaded its own form may still use its members.
std::vector<std::unique_ptr<Form>>& Graveyard() {
  static std::vector<std::unique_ptr<Form>> forms;
  return forms;
}

int g_eventDepth = 0;

}  // namespace

namespace detail {

void EnterEvent() {
  ++g_eventDepth;
}

void LeaveEvent() {
  if (--g_eventDepth == 0) Graveyard().clear();
}

}  // namespace detail

Form::~Form() {
  // The derived form's timers and controls are gone by now; destroying the
  // window stops its timers without them.
  if (native_ != nullptr) platform::DestroyNativeWindow(native_);
}

platform::Hwnd Form::hWnd() const {
  return native_ ? platform::HandleOf(native_) : nullptr;
}

void Form::Hide() {
  if (native_ == nullptr || !visible_) return;
  visible_ = false;
  platform::SetNativeVisible(native_, false);
}

void Form::MakeVisible() {
  if (visible_) return;
  visible_ = true;
  platform::SetNativeVisible(native_, true);
}

void Form::Create() {
  native_ = platform::CreateNativeWindow(design_, this);
  drawables_.clear();
  for (DrawnControl* control : controls_) {
    control->Realize();
    drawables_.push_back(control->Describe());
  }
  for (Timer* timer : timers_) timer->Start();
}

void Form::Destroy() {
  for (Timer* timer : timers_) {
    if (timer->Enabled()) platform::StopNativeTimer(native_, timer->Id());
  }
  platform::DestroyNativeWindow(native_);
  native_ = nullptr;
  visible_ = false;
  // The pictures go with the window, even while the object itself is kept
  // until the event that unloaded it returns.
  drawables_.clear();
  for (DrawnControl* control : controls_) control->Release();
}

void Form::NativeMouseMove(std::int16_t x) {
  RunEvent([&] { Form_MouseMove(0, 0, static_cast<float>(x), 0.0f); });
}

void Form::NativeTimer(std::uintptr_t timerId) {
  auto found = std::find_if(timers_.begin(), timers_.end(),
                            [&](const Timer* t) { return t->Id() == timerId; });
  if (found == timers_.end()) return;
  Timer* timer = *found;
  RunEvent([&] { timer->Tick(); });
}

void Form::NativeTaskbarCreated() {
  RunEvent([&] { Form_TaskbarCreated(); });
}

void Form::NativeClose(std::int16_t unloadMode) {
  FormSlot* slot = slot_;
  RunEvent([&] { slot->Unload(unloadMode); });
}

Form& FormSlot::Load() {
  if (form_) return *form_;
  std::unique_ptr<Form> form = factory_();
  form->slot_ = this;
  form->Create();  // a refused window leaves the form unloaded
  form_ = std::move(form);
  LoadedSlots().push_back(this);
  Form& loaded = *form_;
  loaded.Form_Load();
  return loaded;
}

void FormSlot::Show() {
  Form& form = Load();
  if (form_.get() == &form) form.MakeVisible();
}

void FormSlot::Hide() {
  if (form_) form_->Hide();
}

void FormSlot::Unload(std::int16_t unloadMode) {
  if (!form_) return;
  std::int16_t cancel = 0;
  form_->Form_QueryUnload(cancel, unloadMode);
  if (cancel != 0 || !form_) return;
  form_->Destroy();
  auto& loaded = LoadedSlots();
  loaded.erase(std::remove(loaded.begin(), loaded.end(), this), loaded.end());
  if (g_eventDepth > 0) {
    Graveyard().push_back(std::move(form_));
  } else {
    form_.reset();
  }
  if (loaded.empty()) platform::QuitEventLoop();
}

void FormSlot::Discard() {
  if (form_ && form_->native_ != nullptr) form_->Destroy();
  form_.reset();
}

void UnloadAll() {
  while (!LoadedSlots().empty()) LoadedSlots().front()->Unload();
}

int LoadedCount() {
  return static_cast<int>(LoadedSlots().size());
}

void DiscardAllForms() {
  std::vector<FormSlot*> slots = LoadedSlots();
  LoadedSlots().clear();
  for (FormSlot* slot : slots) slot->Discard();
  Graveyard().clear();
  g_eventDepth = 0;
}

void RunProgram(FormSlot& startup) {
  RunEvent([&] { startup.Load(); });
  if (LoadedCount() > 0) platform::RunEventLoop();
}

}  // namespace fw
