/*
 * Implements the child window for each kind of toolkit control: panels, labels, owner-drawn
 * buttons, drop-down lists, pictures, gauges and progress bars. Each class creates its window in
 * its constructor through ControlWindow::Create. It copies its control's state into the window in
 * Changed. It draws either in Paint, which the base Handle double-buffers for windows of the
 * surface class, or in DrawItem, which the container's WM_DRAWITEM calls for system BUTTON and
 * COMBOBOX windows. Clicks and picks go back to the toolkit object through the application's Run.
 * The combo box is also subclassed, so that PaintClosed draws its closed face from the strings
 * kept in shownItems_.
 */
#include "toolkit/win32/ControlWindows.h"

#include <commctrl.h>

#include "platform/win32/WideText.h"
#include "toolkit/win32/Win32Application.h"

namespace toolkit::win32 {
namespace {

// Subclass procedure of the combo box. The last argument is the ComboBoxWindow passed when the
// subclass was set, so WM_PAINT of the closed box is drawn entirely by PaintClosed and never
// reaches the system's own painting.
LRESULT CALLBACK SkinnedComboProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR self) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        reinterpret_cast<ComboBoxWindow*>(self)->PaintClosed(dc);
        EndPaint(window, &paint);
        return 0;
    }
    // The subclass id 1 must match the one given to SetWindowSubclass. Removing the subclass on
    // the last message leaves no subclass pointing at a window that no longer exists.
    if (message == WM_NCDESTROY) RemoveWindowSubclass(window, SkinnedComboProc, 1);
    return DefSubclassProc(window, message, wParam, lParam);
}

// Turns a packed 0xRRGGBB value into a COLORREF, which stores red in the low byte. For example,
// 0x336699 gives RGB(0x33, 0x66, 0x99).
COLORREF FromRgb(long rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace

// ---- PanelWindow

PanelWindow::PanelWindow(Win32Form& form, Control& panel) : ControlWindow(form, panel) {
    // Uses our own surface class. WS_EX_CONTROLPARENT lets Tab and dialog navigation step into the
    // panel's children, and clipping keeps the panel's painting off them.
    Create(nullptr, WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT);
}

LRESULT PanelWindow::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // A panel is the parent window of the controls placed on it, so their WM_COMMAND, WM_DRAWITEM
    // and WM_SETCURSOR messages arrive here and need the same routing as on the form.
    if (form_.ContainerMessage(window, message, wParam, lParam, result)) return result;
    return ControlWindow::Handle(window, message, wParam, lParam);
}

void PanelWindow::PaintBackground(HDC dc, const RECT& client) {
    // The panel is drawn over the parent's pixels, so whatever its painting leaves uncovered shows
    // the form behind it.
    PaintParentBehind(window_, dc);  // behind the rounded corners
    PaintPanel(dc, client);
}

// ---- LabelWindow

LabelWindow::LabelWindow(Win32Form& form, Label& label, LabelStyle style)
    : ControlWindow(form, label), label_(label), style_(style) {
    Create(nullptr, 0, 0);
    // Sets the initial width, before Adopt runs Changed.
    FitToCaption();
}

void LabelWindow::FitToCaption() {
    // With autoSize off, the window keeps the width from the control's Bounds.
    if (!style_.autoSize) return;
    const std::wstring text = platform::Utf8ToUtf16(label_.Caption());
    HDC dc = GetDC(window_);
    // The text is measured in the form's font, the same font Paint uses, so the measured width
    // matches the drawn one.
    HGDIOBJ old = SelectObject(dc, form_.App().Font());
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(window_, dc);
    RECT now;
    GetClientRect(window_, &now);
    // The client left is 0, so right is the current width. For example, a caption measuring 57
    // pixels in a 60-pixel window resizes it to 57. Only the width follows the caption; the height
    // stays Bounds.Height.
    if (now.right != size.cx) {
        SetWindowPos(window_, nullptr, 0, 0, size.cx, label_.Bounds.Height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void LabelWindow::Changed(Control& control) {
    // The caption is also the window's text, for screen readers and test probes.
    SetText(label_.Caption());
    // Refits after the caption changes; the base call then repaints.
    FitToCaption();
    ControlWindow::Changed(control);
}

void LabelWindow::Paint(HDC dc, const RECT& client) {
    COLORREF color;
    // Disabled wins over link hovering, and link hovering wins over the label's own colour. A
    // negative Color means no colour was set, so the system text colour is used.
    if (!label_.Enabled()) {
        color = GetSysColor(COLOR_GRAYTEXT);
    } else if (style_.link && hot_) {
        color = GetSysColor(COLOR_WINDOWTEXT);
    } else {
        color = label_.Color < 0 ? GetSysColor(COLOR_WINDOWTEXT) : FromRgb(label_.Color);
    }
    const std::wstring text = platform::Utf8ToUtf16(label_.Caption());
    HGDIOBJ old = SelectObject(dc, form_.App().Font());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    RECT r = client;
    // A single line with DT_NOPREFIX, so an ampersand in a caption is drawn as is, not as a
    // mnemonic underline.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}

LRESULT LabelWindow::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
    // The second click of a double click counts as a press too, so a quick double click gives two
    // clicks.
    case WM_LBUTTONDBLCLK:
        pressed_ = true;
        // Capture makes the button-up arrive here even when the mouse has left the label.
        SetCapture(window);
        return 0;
    case WM_LBUTTONUP: {
        // An up without a press that started on this label is ignored.
        if (!pressed_) return 0;
        pressed_ = false;
        ReleaseCapture();
        RECT client;
        GetClientRect(window, &client);
        // While the mouse is captured, its coordinates can be negative, so they are read as signed
        // shorts. A release outside the client area cancels the click.
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (PtInRect(&client, at)) form_.App().Run([&] { label_.Click(); });
        return 0;
    }
    case WM_MOUSEMOVE:
        // Only the first move sets hot_ and asks for a single WM_MOUSELEAVE. The leave clears
        // hot_, so the next move over the label asks again.
        if (style_.link && !hot_) {
            hot_ = true;
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
            TrackMouseEvent(&track);
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    case WM_MOUSELEAVE:
        hot_ = false;
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    default:
        return ControlWindow::Handle(window, message, wParam, lParam);
    }
}

// ---- ButtonWindow

ButtonWindow::ButtonWindow(Win32Form& form, Button& button, Skin skin, std::optional<Picture> picture)
    : ControlWindow(form, button), button_(button), skin_(skin), picture_(std::move(picture)) {
    // Owner-drawn, so every face comes from DrawItem. The caption is still set as the window's
    // text.
    Create(L"BUTTON", BS_OWNERDRAW | WS_TABSTOP, 0);
    SetText(button_.Caption);
}

void ButtonWindow::Click() {
    form_.App().Run([&] { button_.Click(); });
}

void ButtonWindow::Command(WORD code) {
    // An owner-drawn button reports the second click of a double click on its own.
    if (code == BN_CLICKED || code == BN_DOUBLECLICKED) Click();
}

void ButtonWindow::DrawItem(const DRAWITEMSTRUCT& item) {
    const RECT& r = item.rcItem;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    // Drawn into a memory bitmap the size of rcItem and copied in one BitBlt, so no half-drawn
    // state is ever visible.
    HDC memory = CreateCompatibleDC(item.hDC);
    HBITMAP bitmap = CreateCompatibleBitmap(item.hDC, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // The parent's pixels go under the face first, so rounded corners and the transparent parts of
    // a picture show the background.
    PaintParentBehind(window_, memory);
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    if (picture_) {
        // Centred, no frame in any state; 2 pixels right and down while pressed; a disabled
        // button shows its picture at a third of its opacity.
        int x = (width - picture_->Width()) / 2;
        // For example, a 24×24 picture in a 32×28 button lands at (4, 2), and at (6, 4) while
        // pressed.
        int y = (height - picture_->Height()) / 2;
        if (pressed) {
            x += 2;
            y += 2;
        }
        picture_->Draw(memory, x, y, disabled ? 3 : 1);
    } else {
        ButtonState state;
        state.pressed = pressed;
        state.focused = (item.itemState & ODS_FOCUS) != 0;
        state.disabled = disabled;
        PaintButton(memory, RECT{0, 0, width, height}, skin_, state, platform::Utf8ToUtf16(button_.Caption),
                    form_.App().Font());
    }
    BitBlt(item.hDC, r.left, r.top, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

// ---- ComboBoxWindow

ComboBoxWindow::ComboBoxWindow(Win32Form& form, ComboBox& comboBox) : ControlWindow(form, comboBox), comboBox_(comboBox) {
    // The window's height includes the dropped-down list: room for 16 items.
    Create(L"COMBOBOX", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP, 0,
           comboBox.Bounds.Height + 16 * 15);
    // Hands this object to SkinnedComboProc as its reference data. The object must outlive the
    // window, or the subclass would call a dead object.
    SetWindowSubclass(window_, SkinnedComboProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

void ComboBoxWindow::PaintClosed(HDC dc) {
    RECT client;
    GetClientRect(window_, &client);
    const bool disabled = !IsWindowEnabled(window_);
    // PaintComboFrame returns the inner field where the selected item is drawn.
    const RECT field = PaintComboFrame(dc, client, disabled);
    const int index = static_cast<int>(SendMessageW(window_, CB_GETCURSEL, 0, 0));
    std::wstring text;
    // No selection (CB_ERR, −1) or an index past the copied items leaves the field empty.
    if (index >= 0 && static_cast<std::size_t>(index) < shownItems_.size()) {
        text = platform::Utf8ToUtf16(shownItems_[static_cast<std::size_t>(index)]);
    }
    // The focused look is dropped while the list is open, because the open list shows the
    // selection itself.
    const bool focused = GetFocus() == window_ && !SendMessageW(window_, CB_GETDROPPEDSTATE, 0, 0);
    PaintComboItem(dc, field, text, focused, disabled, form_.App().Font());
}

void ComboBoxWindow::Changed(Control& control) {
    // Items are rebuilt only when the list really changed. They are added in order, so a list
    // index is also an index into shownItems_, which DrawItem and PaintClosed rely on.
    if (comboBox_.Items() != shownItems_) {
        shownItems_ = comboBox_.Items();
        SendMessageW(window_, CB_RESETCONTENT, 0, 0);
        for (const std::string& item : shownItems_) {
            SendMessageW(window_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(platform::Utf8ToUtf16(item).c_str()));
        }
    }
    const int index = comboBox_.ItemIndex();
    // CB_SETCURSEL sends no CBN_SELCHANGE, so setting the selection here does not call Pick again.
    // An index of −1 clears the selection.
    if (static_cast<int>(SendMessageW(window_, CB_GETCURSEL, 0, 0)) != index) {
        SendMessageW(window_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    ControlWindow::Changed(control);
}

void ComboBoxWindow::Command(WORD code) {
    if (code != CBN_SELCHANGE) return;
    // Only a user's pick reaches here. The index is read first and then passed to the combo box's
    // Pick through Run.
    const int index = static_cast<int>(SendMessageW(window_, CB_GETCURSEL, 0, 0));
    form_.App().Run([&] { comboBox_.Pick(index); });
}

void ComboBoxWindow::DrawItem(const DRAWITEMSTRUCT& item) {
    std::wstring text;
    // itemID is −1 when there is no item to draw, for example in an empty list; the field is then
    // drawn blank.
    if (item.itemID != static_cast<UINT>(-1) && item.itemID < shownItems_.size()) {
        text = platform::Utf8ToUtf16(shownItems_[item.itemID]);
    }
    PaintComboItem(item.hDC, item.rcItem, text, (item.itemState & ODS_SELECTED) != 0,
                   (item.itemState & ODS_DISABLED) != 0, form_.App().Font());
}

// ---- PictureWindow

PictureWindow::PictureWindow(Win32Form& form, Control& box, Picture picture)
    : ControlWindow(form, box), picture_(std::move(picture)) {
    Create(nullptr, 0, 0);
}

void PictureWindow::Paint(HDC dc, const RECT&) {
    // The picture is not scaled to the client area.
    picture_.Draw(dc, 0, 0);  // at its own size, top left
}

// ---- GaugeWindow

GaugeWindow::GaugeWindow(Win32Form& form, Gauge& gauge) : ControlWindow(form, gauge), gauge_(gauge) {
    Create(nullptr, 0, 0);
}

void GaugeWindow::Changed(Control& control) {
    // Keeps the window's text equal to the shown percentage.
    SetText(gauge_.PercentText());
    ControlWindow::Changed(control);
}

void GaugeWindow::Paint(HDC dc, const RECT& client) {
    // Percent runs from 0 to 100, so 45 fills 0.45 of the bar.
    PaintBar(dc, client, gauge_.Percent() / 100.0, platform::Utf8ToUtf16(gauge_.PercentText()), form_.App().Font());
}

// ---- ProgressBarWindow

ProgressBarWindow::ProgressBarWindow(Win32Form& form, ProgressBar& bar) : ControlWindow(form, bar), bar_(bar) {
    Create(nullptr, 0, 0);
}

void ProgressBarWindow::Paint(HDC dc, const RECT& client) {
    const int range = bar_.Max() - bar_.Min();
    // For example, with Min 10, Max 210 and Position 60, the bar is filled to 50 / 200 = 0.25. An
    // empty or inverted range shows an empty bar instead of dividing by zero.
    const double fraction = range > 0 ? static_cast<double>(bar_.Position() - bar_.Min()) / range : 0.0;
    PaintBar(dc, client, fraction, std::wstring(), form_.App().Font());
}

}  // namespace toolkit::win32
