/*
 * Gives the GUI classes their property setters and the descriptors that expose those properties
 * and the button events by name. Each descriptor lists only what its own class adds and points to
 * its base, so a TextButton reaches Text through TextGuiObject, Position through GuiObject and the
 * rest through Instance. Setters hand the field, the new value and the property name to setField,
 * with bounded numbers clamped first. The functions at the end answer questions about buttons for
 * callers that hold a plain GuiObject.
 */
#include "engine/core/gui.h"

#include "engine/core/reflection.h"
#include "engine/core/setters.h"

namespace orvane {

namespace {

// The descriptor of one of the two buttons: its own rows are the same for both.
template <typename Button>
ClassDescriptor buttonDescriptor(std::string_view name, const ClassDescriptor& base) {
    // This is a template because each button derives from its own GuiButton instantiation, so the
    // member pointers have different types. The base is kept as a pointer and must outlive the
    // descriptor; both callers pass a function-local static, which does.
    return ClassDescriptor{
        .name = name,
        .base = &base,
        .factory = &instanceFactory<Button>,
        .properties = {makeProperty<&Button::autoButtonColor, &Button::setAutoButtonColor>("AutoButtonColor")},
        .events =
            {
                makeEvent<&Button::Activated>("Activated"),
                makeEvent<&Button::MouseButton1Click>("MouseButton1Click"),
            },
    };
}

}  // namespace

// ---- ScreenGui ----

ScreenGui::ScreenGui() : Instance("ScreenGui") {}
ScreenGui::~ScreenGui() = default;

const ClassDescriptor& ScreenGui::staticDescriptor() {
    // Built on the first call and shared by every later one. The initialiser calls the base's
    // staticDescriptor, so the base descriptor is complete before this one, whatever class is
    // asked for first. The other descriptors here rely on the same order.
    static const ClassDescriptor descriptor{
        .name = "ScreenGui",
        .base = &Instance::staticDescriptor(),
        .factory = &instanceFactory<ScreenGui>,
        .properties =
            {
                makeProperty<&ScreenGui::enabled, &ScreenGui::setEnabled>("Enabled"),
                makeProperty<&ScreenGui::displayOrder, &ScreenGui::setDisplayOrder>("DisplayOrder"),
            },
    };
    return descriptor;
}
// The virtual counterpart of staticDescriptor: through a plain Instance reference it yields the
// descriptor of the actual class. A subclass without this override would report its base class
// instead.
const ClassDescriptor& ScreenGui::classDescriptor() const { return staticDescriptor(); }

// The name given to setField is the same as the one in the descriptor row. Keep the two in step
// when a property is renamed, here and in the setters below.
void ScreenGui::setEnabled(bool enabled) { setField(enabled_, enabled, "Enabled"); }
// Not clamped, so negative and fractional orders are passed on as given.
void ScreenGui::setDisplayOrder(double order) { setField(displayOrder_, order, "DisplayOrder"); }

// ---- GuiObject ----

GuiObject::GuiObject(std::string initialName) : Instance(std::move(initialName)) {}
GuiObject::~GuiObject() = default;

const ClassDescriptor& GuiObject::staticDescriptor() {
    // No factory is set, as this is an abstract step in the chain; TextGuiObject and
    // ImageGuiObject leave it out too. Rows added here become part of every element below it.
    static const ClassDescriptor descriptor{
        .name = "GuiObject",
        .base = &Instance::staticDescriptor(),
        .properties =
            {
                makeProperty<&GuiObject::position, &GuiObject::setPosition>("Position"),
                makeProperty<&GuiObject::size, &GuiObject::setSize>("Size"),
                makeProperty<&GuiObject::anchorPoint, &GuiObject::setAnchorPoint>("AnchorPoint"),
                makeProperty<&GuiObject::backgroundColor3, &GuiObject::setBackgroundColor3>("BackgroundColor3"),
                makeProperty<&GuiObject::backgroundTransparency, &GuiObject::setBackgroundTransparency>(
                    "BackgroundTransparency"),
                makeProperty<&GuiObject::visible, &GuiObject::setVisible>("Visible"),
            },
    };
    return descriptor;
}
const ClassDescriptor& GuiObject::classDescriptor() const { return staticDescriptor(); }

void GuiObject::setPosition(UDim2 position) { setField(position_, position, "Position"); }
void GuiObject::setSize(UDim2 size) { setField(size_, size, "Size"); }
// Unlike the transparencies, the anchor is not limited to 0 to 1.
void GuiObject::setAnchorPoint(Vec2 anchor) { setField(anchorPoint_, anchor, "AnchorPoint"); }
void GuiObject::setBackgroundColor3(Color color) { setField(backgroundColor3_, color, "BackgroundColor3"); }
void GuiObject::setBackgroundTransparency(double transparency) {
    // 1.5 is stored as 1 and -0.2 as 0. Full transparency is therefore exactly 1, which is what
    // blocksInput compares against.
    setField(backgroundTransparency_, clampNumber(transparency, 0, 1), "BackgroundTransparency");
}
void GuiObject::setVisible(bool visible) { setField(visible_, visible, "Visible"); }

// A background at 0.99 still blocks, and at 1 it lets the pointer through. A TextButton blocks
// even at 1, while an ImageButton is judged by its background like any other element. Visible is
// not consulted, so a caller that cares about hidden elements has to check it separately.
bool GuiObject::blocksInput() const { return isA("TextButton") || backgroundTransparency_ < 1; }

// ---- Frame ----

Frame::Frame() : GuiObject("Frame") {}
Frame::~Frame() = default;

const ClassDescriptor& Frame::staticDescriptor() {
    static const ClassDescriptor descriptor{
        .name = "Frame",
        .base = &GuiObject::staticDescriptor(),
        .factory = &instanceFactory<Frame>,
    };
    return descriptor;
}
const ClassDescriptor& Frame::classDescriptor() const { return staticDescriptor(); }

// ---- TextGuiObject, TextLabel, TextButton ----

TextGuiObject::TextGuiObject(std::string initialName, std::string initialText)
    : GuiObject(std::move(initialName)), text_(std::move(initialText)) {}
TextGuiObject::~TextGuiObject() = default;

const ClassDescriptor& TextGuiObject::staticDescriptor() {
    static const ClassDescriptor descriptor{
        .name = "TextGuiObject",
        .base = &GuiObject::staticDescriptor(),
        .properties =
            {
                makeProperty<&TextGuiObject::text, &TextGuiObject::setText>("Text"),
                makeProperty<&TextGuiObject::textColor3, &TextGuiObject::setTextColor3>("TextColor3"),
                makeProperty<&TextGuiObject::textSize, &TextGuiObject::setTextSize>("TextSize"),
            },
    };
    return descriptor;
}
const ClassDescriptor& TextGuiObject::classDescriptor() const { return staticDescriptor(); }

void TextGuiObject::setText(std::string text) { setField(text_, std::move(text), "Text"); }
void TextGuiObject::setTextColor3(Color color) { setField(textColor3_, color, "TextColor3"); }
// A size of 0 becomes 1 and 250 becomes 100, so the text size never reaches zero or goes negative.
void TextGuiObject::setTextSize(double size) { setField(textSize_, clampNumber(size, 1, 100), "TextSize"); }

TextLabel::TextLabel() : TextGuiObject("TextLabel", "Label") {}
TextLabel::~TextLabel() = default;

const ClassDescriptor& TextLabel::staticDescriptor() {
    static const ClassDescriptor descriptor{
        .name = "TextLabel",
        .base = &TextGuiObject::staticDescriptor(),
        .factory = &instanceFactory<TextLabel>,
    };
    return descriptor;
}
const ClassDescriptor& TextLabel::classDescriptor() const { return staticDescriptor(); }

// GuiButton inherits the constructors of its element, so these arguments go straight to
// TextGuiObject as the name and the initial text. The auto colour flag keeps its default of true.
TextButton::TextButton() : GuiButton("TextButton", "Button") {}
TextButton::~TextButton() = default;

const ClassDescriptor& TextButton::staticDescriptor() {
    // The base given is TextGuiObject, not GuiButton, which has no descriptor of its own. Its flag
    // and events enter the chain through buttonDescriptor.
    static const ClassDescriptor descriptor =
        buttonDescriptor<TextButton>("TextButton", TextGuiObject::staticDescriptor());
    return descriptor;
}
const ClassDescriptor& TextButton::classDescriptor() const { return staticDescriptor(); }

// ---- ImageGuiObject, ImageLabel, ImageButton ----

ImageGuiObject::ImageGuiObject(std::string initialName) : GuiObject(std::move(initialName)) {}
ImageGuiObject::~ImageGuiObject() = default;

const ClassDescriptor& ImageGuiObject::staticDescriptor() {
    static const ClassDescriptor descriptor{
        .name = "ImageGuiObject",
        .base = &GuiObject::staticDescriptor(),
        .properties =
            {
                makeProperty<&ImageGuiObject::image, &ImageGuiObject::setImage>("Image"),
                makeProperty<&ImageGuiObject::imageColor3, &ImageGuiObject::setImageColor3>("ImageColor3"),
                makeProperty<&ImageGuiObject::imageTransparency, &ImageGuiObject::setImageTransparency>(
                    "ImageTransparency"),
            },
    };
    return descriptor;
}
const ClassDescriptor& ImageGuiObject::classDescriptor() const { return staticDescriptor(); }

void ImageGuiObject::setImage(std::string reference) { setField(image_, std::move(reference), "Image"); }
void ImageGuiObject::setImageColor3(Color color) { setField(imageColor3_, color, "ImageColor3"); }
void ImageGuiObject::setImageTransparency(double transparency) {
    // Separate from the background: a picture faded to 1 still stops the pointer while its
    // background transparency is below 1.
    setField(imageTransparency_, clampNumber(transparency, 0, 1), "ImageTransparency");
}

ImageLabel::ImageLabel() : ImageGuiObject("ImageLabel") {}
ImageLabel::~ImageLabel() = default;

const ClassDescriptor& ImageLabel::staticDescriptor() {
    static const ClassDescriptor descriptor{
        .name = "ImageLabel",
        .base = &ImageGuiObject::staticDescriptor(),
        .factory = &instanceFactory<ImageLabel>,
    };
    return descriptor;
}
const ClassDescriptor& ImageLabel::classDescriptor() const { return staticDescriptor(); }

// Only a name is passed on, since ImageGuiObject takes no initial picture; the image reference
// starts empty.
ImageButton::ImageButton() : GuiButton("ImageButton") {}
ImageButton::~ImageButton() = default;

const ClassDescriptor& ImageButton::staticDescriptor() {
    static const ClassDescriptor descriptor =
        buttonDescriptor<ImageButton>("ImageButton", ImageGuiObject::staticDescriptor());
    return descriptor;
}
const ClassDescriptor& ImageButton::classDescriptor() const { return staticDescriptor(); }

// ---- button predicates ----

bool isGuiButton(const GuiObject& object) {
    // The two GuiButton instantiations share no button base, so each concrete class is tested by
    // itself. A new kind of button has to be added here and in guiAutoButtonColor.
    return dynamic_cast<const TextButton*>(&object) != nullptr || dynamic_cast<const ImageButton*>(&object) != nullptr;
}

bool guiAutoButtonColor(const GuiObject& object) {
    // The cast gives the concrete type because the flag lives in GuiButton and cannot be read
    // through GuiObject. A failed pointer cast is null, and control moves on to the next test.
    if (const auto* button = dynamic_cast<const TextButton*>(&object)) return button->autoButtonColor();
    if (const auto* button = dynamic_cast<const ImageButton*>(&object)) return button->autoButtonColor();
    return false;
}

}  // namespace orvane
