// The controls the windows are built from. Positions are given in twips and
// kept in pixels (15 twips to the pixel). Only pictures, labels and shapes
// draw; text boxes and list boxes hold their contents for the logic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace fw {

class Form;

constexpr int kTwipsPerPixel = 15;
platform::Rect TwipsToPixels(platform::Rect twips);

class TextBox {
 public:
  explicit TextBox(std::string text) : Text(std::move(text)) {}
  std::string Text;
};

class ListBox {
 public:
  void AddItem(std::string item, int index);
  // The entry at index; empty text past the end, never a failure.
  std::string List(int index) const;
  int ListCount() const { return static_cast<int>(items_.size()); }

 private:
  std::vector<std::string> items_;
};

// Something a window draws, in declaration order from back to front.
class DrawnControl {
 public:
  virtual platform::Drawable Describe() const = 0;
  // Called once the owner's window exists, to take up native resources.
  virtual void Realize() {}
  // Called when the owner's window is destroyed, to give them back.
  virtual void Release() {}

 protected:
  explicit DrawnControl(Form& owner);
  ~DrawnControl() = default;
};

// An image control holding a stored picture from the program's resources.
class Image : public DrawnControl {
 public:
  enum class Kind { Icon, Bitmap };
  Image(Form& owner, platform::Rect twips, int resource, Kind kind);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // The picture's handle: an icon handle or a bitmap handle.
  void* Picture() const { return picture_; }
  platform::Drawable Describe() const override;
  void Realize() override;
  void Release() override;

 private:
  platform::Rect px_;
  int resource_;
  Kind kind_;
  void* picture_ = nullptr;
};

class Label : public DrawnControl {
 public:
  Label(Form& owner, platform::Rect twips, std::string caption, std::uint32_t color,
        const char* font, int fontHeightPx);
  platform::Drawable Describe() const override;

 private:
  platform::Rect px_;
  std::string caption_;
  std::uint32_t color_;
  const char* font_;
  int fontHeightPx_;
};

// A rectangle shape: a solid 1-pixel border, transparent fill.
class Shape : public DrawnControl {
 public:
  Shape(Form& owner, platform::Rect twips, std::uint32_t borderColor);
  platform::Drawable Describe() const override;

 private:
  platform::Rect px_;
  std::uint32_t borderColor_;
};

}  // namespace fw
