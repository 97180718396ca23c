/*
 * Implements the controls that forms hold. Drawn controls register with their owner on
 * construction, convert twips to pixels once, and describe themselves as Drawables on request.
 * Only Image also holds a native resource, loaded by Realize and freed by Release.
 */
#include "platform/controls.h"

#include "platform/form.h"

namespace fw {

// Integer division drops any remainder: 4335 twips give 289 pixels, while 100 give 6.
platform::Rect TwipsToPixels(platform::Rect twips) {
  return {twips.left / kTwipsPerPixel, twips.top / kTwipsPerPixel, twips.width / kTwipsPerPixel,
          twips.height / kTwipsPerPixel};
}

void ListBox::AddItem(std::string item, int index) {
  // An index out of range appends; index 0 puts the item first, so adding "d" and then "e" there
  // lists "e", "d".
  if (index < 0 || index > ListCount()) index = ListCount();
  items_.insert(items_.begin() + index, std::move(item));
}

std::string ListBox::List(int index) const {
  if (index < 0 || index >= ListCount()) return {};
  return items_[static_cast<std::size_t>(index)];
}

DrawnControl::DrawnControl(Form& owner) {
  // The derived control is not constructed yet, so only its address is stored here; registration
  // order follows the owner's member declaration order.
  owner.controls_.push_back(this);
}

Image::Image(Form& owner, platform::Rect twips, int resource, Kind kind)
    : DrawnControl(owner), px_(TwipsToPixels(twips)), resource_(resource), kind_(kind) {}

Image::~Image() {
  Release();
}

void Image::Release() {
  if (picture_ == nullptr) return;
  if (kind_ == Kind::Icon) {
    platform::FreeIconPicture(picture_);
  } else {
    platform::FreeBitmapPicture(picture_);
  }
  // Clearing the handle lets the destructor call Release again without a double free, and lets a
  // later Realize load the picture afresh.
  picture_ = nullptr;
}

void Image::Realize() {
  if (picture_ != nullptr) return;
  picture_ = kind_ == Kind::Icon ? platform::LoadIconPicture(resource_, px_.width, px_.height)
                                 : platform::LoadBitmapPicture(resource_);
}

platform::Drawable Image::Describe() const {
  // Icons are only handed on by handle; bitmaps are drawn at their own size.
  platform::Drawable d;
  d.kind = platform::Drawable::Kind::Picture;
  d.px = px_;
  d.picture = kind_ == Kind::Bitmap ? picture_ : nullptr;
  return d;
}

Label::Label(Form& owner, platform::Rect twips, std::string caption, std::uint32_t color,
             const char* font, int fontHeightPx)
    : DrawnControl(owner),
      px_(TwipsToPixels(twips)),
      caption_(std::move(caption)),
      color_(color),
      font_(font),
      fontHeightPx_(fontHeightPx) {}

platform::Drawable Label::Describe() const {
  platform::Drawable d;
  d.kind = platform::Drawable::Kind::Text;
  d.px = px_;
  d.text = caption_;
  d.color = color_;
  d.font = font_;
  d.fontHeightPx = fontHeightPx_;
  return d;
}

Shape::Shape(Form& owner, platform::Rect twips, std::uint32_t borderColor)
    : DrawnControl(owner), px_(TwipsToPixels(twips)), borderColor_(borderColor) {}

platform::Drawable Shape::Describe() const {
  platform::Drawable d;
  d.kind = platform::Drawable::Kind::Frame;
  d.px = px_;
  d.color = borderColor_;
  return d;
}

}  // namespace fw
