#pragma once
// On-screen GUI elements. ScreenGuis stand directly under StarterGui; below them GuiObjects nest to
// any depth. The classes only hold data: gui_layout.h lays them out in pixels and turns pointer
// presses into button clicks, the renderer draws them.

#include <string>

#include "engine/core/instance.h"
#include "engine/core/signal.h"

namespace orvane {

class ScreenGui final : public Instance {
public:
    ScreenGui();
    ~ScreenGui() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;

    bool enabled() const { return enabled_; }
    // Lower orders are drawn first, under the others.
    double displayOrder() const { return displayOrder_; }
    void setEnabled(bool enabled);
    void setDisplayOrder(double order);

private:
    bool enabled_ = true;
    double displayOrder_ = 0;
};

// The common base of every element that is laid out; it cannot be made by name.
class GuiObject : public Instance {
public:
    ~GuiObject() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;

    const UDim2& position() const { return position_; }
    const UDim2& size() const { return size_; }
    Vec2 anchorPoint() const { return anchorPoint_; }
    const Color& backgroundColor3() const { return backgroundColor3_; }
    double backgroundTransparency() const { return backgroundTransparency_; }
    bool visible() const { return visible_; }

    void setPosition(UDim2 position);
    void setSize(UDim2 size);  // negative components are kept
    void setAnchorPoint(Vec2 anchor);
    void setBackgroundColor3(Color color);
    void setBackgroundTransparency(double transparency);  // clamped to [0, 1]
    void setVisible(bool visible);

    // Whether the pointer stops here rather than reaching what lies beneath: always for a
    // TextButton, otherwise while the background is not fully transparent.
    bool blocksInput() const;

protected:
    explicit GuiObject(std::string initialName);

private:
    UDim2 position_{0, 0, 0, 0};
    UDim2 size_{0, 100, 0, 100};
    Vec2 anchorPoint_{0, 0};
    Color backgroundColor3_{1, 1, 1, 1};
    double backgroundTransparency_ = 0;
    bool visible_ = true;
};

class Frame final : public GuiObject {
public:
    Frame();
    ~Frame() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;
};

// The common base of the elements that show text.
class TextGuiObject : public GuiObject {
public:
    ~TextGuiObject() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;

    const std::string& text() const { return text_; }
    const Color& textColor3() const { return textColor3_; }
    double textSize() const { return textSize_; }

    void setText(std::string text);
    void setTextColor3(Color color);
    void setTextSize(double size);  // clamped to [1, 100]

protected:
    TextGuiObject(std::string initialName, std::string initialText);

private:
    std::string text_;
    Color textColor3_{0.1f, 0.1f, 0.12f, 1};
    double textSize_ = 14;
};

class TextLabel final : public TextGuiObject {
public:
    TextLabel();
    ~TextLabel() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;
};

// What the two buttons add to their element: the click events and the hover shading flag.
template <typename Element>
class GuiButton : public Element {
public:
    // Both fire with no arguments when a press and its release hit the button.
    Signal Activated;
    Signal MouseButton1Click;

    bool autoButtonColor() const { return autoButtonColor_; }
    void setAutoButtonColor(bool enabled) { this->setField(autoButtonColor_, enabled, "AutoButtonColor"); }

protected:
    using Element::Element;

private:
    bool autoButtonColor_ = true;
};

class TextButton final : public GuiButton<TextGuiObject> {
public:
    TextButton();
    ~TextButton() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;
};

// The common base of the elements that show a picture.
class ImageGuiObject : public GuiObject {
public:
    ~ImageGuiObject() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;

    const std::string& image() const { return image_; }
    const Color& imageColor3() const { return imageColor3_; }
    double imageTransparency() const { return imageTransparency_; }

    void setImage(std::string reference);
    void setImageColor3(Color color);
    void setImageTransparency(double transparency);  // clamped to [0, 1]

protected:
    explicit ImageGuiObject(std::string initialName);

private:
    std::string image_;
    Color imageColor3_{1, 1, 1, 1};
    double imageTransparency_ = 0;
};

class ImageLabel final : public ImageGuiObject {
public:
    ImageLabel();
    ~ImageLabel() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;
};

class ImageButton final : public GuiButton<ImageGuiObject> {
public:
    ImageButton();
    ~ImageButton() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;
};

// True for a TextButton or an ImageButton.
bool isGuiButton(const GuiObject& object);
// The AutoButtonColor of a button; false for every other element.
bool guiAutoButtonColor(const GuiObject& object);

}  // namespace orvane
