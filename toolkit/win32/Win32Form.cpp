/*
 * Turns a toolkit Form into a top-level window and each of its controls into a ControlWindow child
 * that it owns. The constructor registers the window classes once, creates the window and becomes
 * the form's peer. The Add methods build the control windows; Adopt indexes each one by handle and
 * by control, gives it its tooltip and syncs its first state. Messages reach Surface::Handle
 * through SurfaceProc, which finds the object stored at WM_NCCREATE. The form and its panels then
 * pass their children's commands, owner drawing and cursor queries to ContainerMessage. Changed
 * goes the other way and pushes the Form's caption, height, visibility and active control onto the
 * window.
 */
#include "toolkit/win32/Win32Form.h"

#include <commctrl.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/win32/WideText.h"
#include "toolkit/win32/ControlWindows.h"
#include "toolkit/win32/Win32Application.h"

namespace toolkit::win32 {
namespace {

// The window classes: top-level forms, dialogs, and the child windows drawn here.
constexpr wchar_t kFormClass[] = L"MtrForm";
constexpr wchar_t kDialogClass[] = L"MtrDialog";  // a dialog's title bar shows no icon
constexpr wchar_t kSurfaceClass[] = L"MtrSurface";
// Distance in pixels within which a moved window snaps to an edge of the work area.
constexpr int kSnapBuffer = 10;
constexpr int kProgramIcon = 1;
// Posted to itself on activation, so that Activated runs after WM_ACTIVATE has finished.
constexpr UINT kActivatedMessage = WM_APP + 1;
// The whole window and its children, painted before RedrawWindow returns.
constexpr UINT kRepaintAll = RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW;

LRESULT CALLBACK SurfaceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE carries the Surface pointer that was passed as the creation parameter. It is
    // stored in the window's user data, where every later message finds it.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Messages that come before WM_NCCREATE find no pointer and go to DefWindowProcW.
    auto* surface = reinterpret_cast<Surface*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The user data is cleared on the last message, but the pointer already read still delivers
    // WM_NCDESTROY itself to the surface.
    if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (surface) return surface->Handle(window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterClasses() {
    // Runs once per process, from the first Win32Form to be built.
    static bool registered = false;
    if (registered) return;
    registered = true;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW form{};
    form.cbSize = sizeof(form);
    form.lpfnWndProc = SurfaceProc;
    form.hInstance = instance;
    form.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    form.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kProgramIcon));
    // The 16×16 small icon is loaded from the same program resource. If that resource is missing,
    // both loads fail and the big icon falls back to the system one below.
    form.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON, 16, 16, 0));
    if (!form.hIcon) form.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    form.lpszClassName = kFormClass;
    RegisterClassExW(&form);
    // The dialog class copies the form class but drops both icons.
    WNDCLASSEXW dialog = form;
    dialog.hIcon = nullptr;
    dialog.hIconSm = nullptr;
    dialog.lpszClassName = kDialogClass;
    RegisterClassExW(&dialog);
    WNDCLASSEXW surface{};
    surface.cbSize = sizeof(surface);
    // Only the surface class gets CS_DBLCLKS, so labels receive the WM_LBUTTONDBLCLK that
    // LabelWindow handles.
    surface.style = CS_DBLCLKS;
    surface.lpfnWndProc = SurfaceProc;
    surface.hInstance = instance;
    surface.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    surface.lpszClassName = kSurfaceClass;
    RegisterClassExW(&surface);
}

// The W API breaks lines at CR LF; the hints hold lone CRs.
std::wstring HintText(const std::string& hint) {
    std::wstring text;
    // A lone "\r" becomes "\r\n". For example, "a\rb" gives "a\r\nb".
    for (wchar_t c : platform::Utf8ToUtf16(hint)) {
        text.push_back(c);
        if (c == L'\r') text.push_back(L'\n');
    }
    // An "\r\n" that was already in the text came out as "\r\n\n" above; the extra "\n" is removed
    // here.
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] == L'\r' && text[i + 1] == L'\n' && text[i + 2] == L'\n') text.erase(i + 2, 1);
    }
    return text;
}

// Each window carries its control's name (as a global atom in the property "MtrName"), so that
// tools outside the process, such as the window tests' probe, can tell the controls apart.
void NameWindow(HWND window, const std::string& name) {
    const ATOM atom = GlobalAddAtomW(platform::Utf8ToUtf16(name).c_str());
    // The atom is added again for every window named, including windows with the same name.
    SetPropW(window, L"MtrName", reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(atom)));
}

// A window that we paint counts its paintings in the property "MtrPaints", for the same tools:
// they see what a repaint of the whole window reaches.
void CountPaint(HWND window) {
    // The property is missing before the first paint, so the count starts from a null handle,
    // which is 0.
    const auto paints = reinterpret_cast<UINT_PTR>(GetPropW(window, L"MtrPaints"));
    SetPropW(window, L"MtrPaints", reinterpret_cast<HANDLE>(paints + 1));
}

// The window under a point of the screen, down to the deepest child, disabled ones included.
HWND WindowAt(POINT screen) {
    HWND window = WindowFromPoint(screen);
    while (window) {
        POINT inside = screen;
        ScreenToClient(window, &inside);
        // ChildWindowFromPointEx, unlike WindowFromPoint, returns disabled children. The loop goes
        // down one level at a time and stops when there is no child or the point lands on the
        // window itself.
        HWND child = ChildWindowFromPointEx(window, inside, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
        if (!child || child == window) break;
        window = child;
    }
    return window;
}

// The tooltip asks which window lies under the mouse before it shows a hint and while one is
// shown. WindowFromPoint, its own answer, passes over a disabled control, whose hint shows too.
LRESULT CALLBACK HintWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    // Only this query is answered here; lParam points to the mouse position in screen coordinates.
    // Every other message goes to the tooltip's own procedure.
    if (message == TTM_WINDOWFROMPOINT && lParam) {
        return reinterpret_cast<LRESULT>(WindowAt(*reinterpret_cast<const POINT*>(lParam)));
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(window, HintWindowProc, 1);
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

// Exposes the surface class name to code outside this file.
const wchar_t* SurfaceClassName() { return kSurfaceClass; }

void PaintParentBehind(HWND child, HDC dc) {
    HWND parent = GetParent(child);
    if (!parent) return;
    POINT origin{0, 0};
    // The child's top left in the parent's coordinates. For example, a child at (40, 30) shifts
    // the origin so that the parent's point (40, 30) lands at the child's (0, 0).
    MapWindowPoints(child, parent, &origin, 1);
    POINT old{};
    OffsetWindowOrgEx(dc, origin.x, origin.y, &old);
    // The parent paints its client area into dc. A parent that is itself a ControlWindow answers
    // through PaintBackground, which goes on to its own parent, so the whole chain up to the form
    // is drawn.
    SendMessageW(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    // Restores the DC's origin, because the caller keeps drawing into the same DC.
    SetWindowOrgEx(dc, old.x, old.y, nullptr);
}

// ---- ControlWindow

ControlWindow::ControlWindow(Win32Form& form, Control& control) : form_(form), control_(control) {}

ControlWindow::~ControlWindow() {
    // Clears the peer only if it is still this window, so another peer set later is left alone.
    if (control_.Peer() == this) control_.SetPeer(nullptr);
}

void ControlWindow::Create(const wchar_t* className, DWORD style, DWORD exStyle, int height) {
    // Child control ids are counted up from 1000, shared by all forms of the process.
    static int nextId = 1000;
    const Rect& b = control_.Bounds;
    // Without a class name, the surface class is used and this object, cast to its Surface base as
    // SurfaceProc expects, goes in as the creation parameter. A height of −1 means Bounds.Height.
    // System classes get no creation parameter and are reached through Find instead.
    window_ = CreateWindowExW(exStyle, className ? className : kSurfaceClass, L"", WS_CHILD | WS_VISIBLE | style,
                              b.Left, b.Top, b.Width, height < 0 ? b.Height : height, form_.ParentHandleOf(control_),
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextId++)), GetModuleHandleW(nullptr),
                              className ? nullptr : static_cast<Surface*>(this));
    if (!window_) throw std::runtime_error("Cannot create the window of " + control_.Name());
    // System classes draw with the font sent in WM_SETFONT, which is the same application font
    // that the painting code selects.
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(form_.App().Font()), FALSE);
    NameWindow(window_, control_.Name());
    // The window becomes the control's peer only after it was created, so a failed creation throws
    // and leaves the peer untouched.
    control_.SetPeer(this);
    EnableWindow(window_, control_.Enabled());
}

void ControlWindow::SetText(const std::string& text) {
    const std::wstring wide = platform::Utf8ToUtf16(text);
    const int length = GetWindowTextLengthW(window_);
    // One extra character for the terminator that GetWindowTextW writes. The string is then cut
    // back to the real length, so it can be compared with wide.
    std::wstring shown(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window_, shown.data(), length + 1);
    shown.resize(static_cast<std::size_t>(length));
    // Skipping an equal text spares a WM_SETTEXT and the repaint it may cause.
    if (shown != wide) SetWindowTextW(window_, wide.c_str());
}

void ControlWindow::Changed(Control&) {
    if (!window_) return;
    const bool enabled = control_.Enabled();
    // IsWindowEnabled returns a BOOL, which is compared as a bool, so EnableWindow is called only
    // on a real change.
    if ((IsWindowEnabled(window_) != FALSE) != enabled) EnableWindow(window_, enabled);
    InvalidateRect(window_, nullptr, FALSE);
}

void ControlWindow::Repaint(Control&) {
    // With RDW_UPDATENOW, the window and its children are painted before this returns.
    if (window_) RedrawWindow(window_, nullptr, nullptr, kRepaintAll);
}

void ControlWindow::PaintBackground(HDC dc, const RECT&) { PaintParentBehind(window_, dc); }

LRESULT ControlWindow::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        // Reports the background as erased without erasing it. WM_PAINT draws the background into
        // the memory bitmap instead, which avoids a flash of the class background.
        return 1;
    case WM_PRINTCLIENT: {
        RECT client;
        GetClientRect(window, &client);
        // wParam is the DC to paint into. A child that is painting what lies behind it asks for
        // this through PaintParentBehind.
        PaintBackground(reinterpret_cast<HDC>(wParam), client);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        // Drawn off screen first, so that nothing flickers.
        HDC memory = CreateCompatibleDC(dc);
        // Keeps the bitmap at least 1 by 1 when the client area is empty.
        HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right > 0 ? client.right : 1, client.bottom > 0 ? client.bottom : 1);
        HGDIOBJ old = SelectObject(memory, bitmap);
        // The background comes first, so Paint draws over the parent's pixels.
        PaintBackground(memory, client);
        Paint(memory, client);
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        EndPaint(window, &paint);
        // Counted after EndPaint, once for each WM_PAINT that reaches this handler.
        CountPaint(window);
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// ---- Win32Form

Win32Form::Win32Form(Win32Application& application, Form& form, FormStyle style)
    : application_(application), form_(form), style_(style) {
    // The classes must exist before the first CreateWindowExW below.
    RegisterClasses();
    DWORD windowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    DWORD exStyle = WS_EX_CONTROLPARENT;
    if (style_.dialogBorder) {
        // A dialog border gets no minimize box; other forms do.
        exStyle |= WS_EX_DLGMODALFRAME;
    } else {
        windowStyle |= WS_MINIMIZEBOX;
    }
    RECT outer{0, 0, form_.ClientWidth, form_.ClientHeight};
    // Converts the wanted client size into the outer size for this style. For example, a 400×300
    // client grows by the caption bar and the borders.
    AdjustWindowRectEx(&outer, windowStyle, FALSE, exStyle);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    int left;
    int top;
    if (style_.firstPosition) {
        left = style_.firstPosition->x;
        top = style_.firstPosition->y;
    } else {
        // With no first position, the form is centred: a 600-pixel-wide window on a 1920-pixel
        // screen gets left = 660.
        left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    }
    Win32Form* main = application_.MainWindow();
    application_.AddForm(*this);
    // Forms created while there is a main window are owned by it; otherwise there is no owner.
    // This object goes in as the creation parameter for SurfaceProc.
    window_ = CreateWindowExW(exStyle, style_.dialogBorder ? kDialogClass : kFormClass, platform::Utf8ToUtf16(form_.Caption()).c_str(), windowStyle, left,
                              top, width, height, main ? main->Handle() : nullptr, nullptr, GetModuleHandleW(nullptr),
                              static_cast<Surface*>(this));
    if (!window_) {
        // Undoes the AddForm above before throwing, so the application keeps no pointer to a form
        // that was never built.
        application_.RemoveForm(*this);
        throw std::runtime_error("Cannot create the window of " + form_.Name());
    }
    NameWindow(window_, form_.Name());
    form_.SetPeer(this);
}

Win32Form::~Win32Form() {
    form_.SetPeer(nullptr);
    // The window may already be gone, if WM_CLOSE destroyed it. Otherwise destroying it here also
    // destroys all the child windows.
    if (IsWindow(window_)) DestroyWindow(window_);
    // The ControlWindows die after their windows, and each one clears its control's peer.
    children_.clear();
    // The form leaves the application's list last, after its window is destroyed.
    application_.RemoveForm(*this);
}

void Win32Form::Adopt(std::unique_ptr<ControlWindow> child) {
    // Both indexes are filled before children_ takes ownership, and the stored pointers stay valid
    // while the unique_ptr lives in children_.
    byHandle_[child->Handle()] = child.get();
    byControl_[&child->Subject()] = child.get();
    AddHint(*child);
    // The first sync copies the control's text, items, selection and enabled state into the new
    // window.
    child->Changed(child->Subject());
    children_.push_back(std::move(child));
}

void Win32Form::AddPanel(Control& panel) { Adopt(std::make_unique<PanelWindow>(*this, panel)); }
void Win32Form::AddLabel(Label& label, LabelStyle style) { Adopt(std::make_unique<LabelWindow>(*this, label, style)); }
void Win32Form::AddComboBox(ComboBox& comboBox) { Adopt(std::make_unique<ComboBoxWindow>(*this, comboBox)); }
void Win32Form::AddButton(Button& button, Skin skin) {
    Adopt(std::make_unique<ButtonWindow>(*this, button, skin, std::nullopt));
}
void Win32Form::AddPictureButton(Button& button, int pictureResource) {
    Adopt(std::make_unique<ButtonWindow>(*this, button, Skin::None, Picture::FromResource(pictureResource)));
}
void Win32Form::AddPicture(Control& box, int pictureResource) {
    Adopt(std::make_unique<PictureWindow>(*this, box, Picture::FromResource(pictureResource)));
}
void Win32Form::AddGauge(Gauge& gauge) { Adopt(std::make_unique<GaugeWindow>(*this, gauge)); }
void Win32Form::AddProgressBar(ProgressBar& bar) { Adopt(std::make_unique<ProgressBarWindow>(*this, bar)); }

// A control without a hint adds no tool, and a form whose controls have no hints never creates a
// tooltip.
void Win32Form::AddHint(const ControlWindow& child) {
    const std::string& hint = child.Subject().Hint;
    if (hint.empty()) return;
    if (!tooltip_) {
        // The tooltip is created on the first hint and is owned by the form window, so it is
        // destroyed along with it.
        tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
        // A width makes the tooltip break lines; the hints are short except ButtonWrite's.
        SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 320);
        // A hint stays up for 10 seconds, 10000 milliseconds.
        SendMessageW(tooltip_, TTM_SETDELAYTIME, TTDT_AUTOPOP, 10000);
        // Lets HintWindowProc answer the tooltip's hit test, so disabled controls are found too.
        SetWindowSubclass(tooltip_, HintWindowProc, 1, 0);
    }
    std::wstring text = HintText(hint);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    // The tool is identified by the child's HWND. TTF_SUBCLASS makes the tooltip watch that
    // window's mouse messages itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(child.Handle());
    tool.lpszText = text.data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// A disabled control gets no mouse messages, so the tooltip, which learns of the mouse from the
// control's messages, would never see it rest there. The system still asks the control's
// container for the cursor on every mouse message (WM_SETCURSOR); the container passes the
// message on to the tooltip as the control's own.
void Win32Form::RelayToHintOfDisabled(HWND container, UINT mouseMessage) {
    // Only mouse messages are relayed. WM_SETCURSOR can carry 0 or other non-mouse messages in its
    // high word.
    if (!tooltip_ || mouseMessage < WM_MOUSEFIRST || mouseMessage > WM_MOUSELAST) return;
    POINT cursor;
    if (!GetCursorPos(&cursor)) return;
    POINT inContainer = cursor;
    ScreenToClient(container, &inContainer);
    HWND child = ChildWindowFromPointEx(container, inContainer, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
    // Enabled children get their own mouse messages, which the tooltip sees through its subclass,
    // so only disabled ones need the relay.
    if (!child || child == container || IsWindowEnabled(child)) return;
    // Find knows only windows that were adopted, so foreign windows are skipped.
    const ControlWindow* control = Find(child);
    if (!control || control->Subject().Hint.empty()) return;
    POINT inChild = cursor;
    ScreenToClient(child, &inChild);
    MSG relayed{};
    relayed.hwnd = child;
    relayed.message = mouseMessage;
    // The relayed message uses the child's client coordinates, as a real mouse message to that
    // window would.
    relayed.lParam = MAKELPARAM(inChild.x, inChild.y);
    relayed.time = static_cast<DWORD>(GetMessageTime());
    relayed.pt = cursor;
    SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

ControlWindow* Win32Form::Find(HWND window) const {
    const auto found = byHandle_.find(window);
    // Returns null for an unknown handle, including null.
    return found == byHandle_.end() ? nullptr : found->second;
}

HWND Win32Form::ParentHandleOf(const Control& control) const {
    // A control placed on a panel gets the panel's window as its parent. That panel must have been
    // adopted first; if it has not, or the parent is the form or null, the control sits directly
    // on the form.
    if (control.Parent && control.Parent != &form_) {
        const auto found = byControl_.find(control.Parent);
        if (found != byControl_.end()) return found->second->Handle();
    }
    return window_;
}

bool Win32Form::HandlesKeysOf(HWND window) const {
    // Covers the form and every window below it at any depth; a null handle never matches.
    return window && (window == window_ || IsChild(window_, window));
}

void Win32Form::BringToFront() {
    // A hidden form stays hidden and is not activated.
    if (!IsWindowVisible(window_)) return;
    if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
    BringWindowToTop(window_);
    SetForegroundWindow(window_);
    SetActiveWindow(window_);
}

void Win32Form::Changed(Control&) {
    // The steps below send messages, for example WM_SIZE, which runs Resized, and those can change
    // the form again. The flag turns such nested calls into no-ops until this pass ends.
    if (syncing_ || !window_) return;
    syncing_ = true;
    const std::wstring caption = platform::Utf8ToUtf16(form_.Caption());
    wchar_t shown[512] = {};
    // Reads at most 511 characters of the current title to compare with the caption.
    GetWindowTextW(window_, shown, 512);
    if (caption != shown) SetWindowTextW(window_, caption.c_str());

    // An outer height of 0 or less leaves the window's height as it is; the width is always kept.
    if (form_.OuterHeight() > 0) {
        RECT outer;
        GetWindowRect(window_, &outer);
        if (outer.bottom - outer.top != form_.OuterHeight()) {
            SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, form_.OuterHeight(),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }

    const bool visible = IsWindowVisible(window_) != FALSE;
    if (form_.Visible() && !visible) {
        ShowWindow(window_, SW_SHOW);
        UpdateWindow(window_);
        // Marks the first showing, from which WM_SIZE starts running Resized.
        shown_ = true;
    } else if (!form_.Visible() && visible) {
        ShowWindow(window_, SW_HIDE);
    }

    if (Control* active = form_.ActiveControl()) {
        const auto found = byControl_.find(active);
        if (found != byControl_.end()) {
            HWND target = found->second->Handle();
            // Also the focus the window gets back when it is next activated (after a message
            // box, say, whose closing may reactivate the window only later).
            lastFocus_ = target;
            // Focus is set only while this window is active; otherwise the target waits in
            // lastFocus_ for the next WM_ACTIVATE.
            if (GetActiveWindow() == window_ && GetFocus() != target) SetFocus(target);
        }
    }
    syncing_ = false;
}

void Win32Form::Repaint(Control&) {
    if (window_) RedrawWindow(window_, nullptr, nullptr, kRepaintAll);
}

void Win32Form::Snap(WINDOWPOS& position) const {
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // For example, with the work area starting at x = 0, moving to x = 7 snaps to 0. The right and
    // bottom checks run after the left and top ones, so they win when both edges are within 10
    // pixels.
    if (std::abs(position.x - work.left) <= kSnapBuffer) position.x = work.left;
    if (std::abs(position.y - work.top) <= kSnapBuffer) position.y = work.top;
    if (std::abs(work.right - (position.x + position.cx)) <= kSnapBuffer) position.x = work.right - position.cx;
    if (std::abs(work.bottom - (position.y + position.cy)) <= kSnapBuffer) position.y = work.bottom - position.cy;
}

// Returns true with result set when the message was handled. On false, the caller goes on with its
// own handling.
bool Win32Form::ContainerMessage(HWND container, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_COMMAND:
        // IDOK and IDCANCEL from the dialog keys (Enter, Esc) come without a control: nothing.
        if (ControlWindow* child = Find(reinterpret_cast<HWND>(lParam))) child->Command(HIWORD(wParam));
        result = 0;
        return true;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // TRUE is returned even when no child matched.
        if (ControlWindow* child = Find(item->hwndItem)) child->DrawItem(*item);
        result = TRUE;
        return true;
    }
    case WM_MEASUREITEM: {
        // Drop-down lists: 15-pixel items, so the closed box is 21 pixels high.
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // Every owner-drawn item that is measured gets 15 pixels; only combo boxes are measured
        // here.
        item->itemHeight = 15;
        result = TRUE;
        return true;
    }
    case WM_SETCURSOR: {
        // The low word of lParam is the hit-test code and the high word is the mouse message that
        // caused the query. The relay runs first, whatever cursor is chosen.
        RelayToHintOfDisabled(container, HIWORD(lParam));
        ControlWindow* child = Find(reinterpret_cast<HWND>(wParam));
        if (child && LOWORD(lParam) == HTCLIENT && child->Subject().Cursor == CursorKind::HandPoint) {
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // IDC_HAND
            result = TRUE;
            return true;
        }
        // Any other case returns false, so default handling sets the class cursor of the window
        // under the mouse.
        return false;
    }
    default:
        return false;
    }
}

LRESULT Win32Form::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (ContainerMessage(window, message, wParam, lParam, result)) return result;
    switch (message) {
    case WM_ERASEBKGND:
    // Both messages carry their DC in wParam. Filling the client area here also answers a child's
    // PaintParentBehind, since the form is the last parent in the chain.
    case WM_PRINTCLIENT: {
        RECT client;
        GetClientRect(window, &client);
        HBRUSH brush = CreateSolidBrush(style_.background);
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        DeleteObject(brush);
        return 1;
    }
    case WM_CLOSE:
        if (style_.hideOnClose) {
            // Hiding goes through the Form, so its Visible state and the window stay in step,
            // through Changed.
            form_.SetVisible(false);
        } else {
            DestroyWindow(window);
        }
        return 0;
    case WM_DESTROY:
        // Only destroying the main window ends the message loop.
        if (application_.MainWindow() == this) PostQuitMessage(0);
        return 0;
    case WM_WINDOWPOSCHANGING:
        if (style_.snapToScreenEdges) {
            auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
            if (!(position->flags & SWP_NOMOVE)) {
                // With SWP_NOSIZE, cx and cy are not meaningful, so the current outer size is
                // filled in for Snap to find the right and bottom edges.
                if (position->flags & SWP_NOSIZE) {
                    RECT outer;
                    GetWindowRect(window, &outer);
                    position->cx = outer.right - outer.left;
                    position->cy = outer.bottom - outer.top;
                }
                Snap(*position);
            }
        }
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_SIZE:
        // Skips sizing before the first showing and while minimized.
        if (shown_ && wParam != SIZE_MINIMIZED && Resized) application_.Run(Resized);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            // Remembers which child had the focus, so it can be given back on the next activation.
            if (focus && IsChild(window, focus)) lastFocus_ = focus;
            return 0;
        }
        if (Activated) PostMessageW(window, kActivatedMessage, 0, 0);
        if (lastFocus_ && IsWindow(lastFocus_) && IsChild(window, lastFocus_)) {
            // Returning after SetFocus keeps DefWindowProcW from moving the focus to the form
            // itself.
            SetFocus(lastFocus_);
            return 0;
        }
        // Without a remembered focus, the focus goes to the first tab stop.
        if (HWND first = GetNextDlgTabItem(window, nullptr, FALSE)) {
            SetFocus(first);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    case kActivatedMessage:
        // The activation handler runs once the activation itself is complete.
        if (Activated) application_.Run(Activated);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace toolkit::win32
