// Prints the desktop program's windows as the window tests see them from outside the process:
// every visible form (by its control name), its controls with their positions in their parent's
// client area, screen centres, texts and states, and every message box with its text.
//
//   form <name> outer=X,Y,W,H client=W,H front=0|1 caption=<text>
//   control <name> <class> at=X,Y,W,H centre=X,Y enabled=0|1 visible=0|1 focused=0|1
//           [paints=N] [items=<a;b;...>] text=<text>
//   box caption=<text> text=<text>
//   tip owner=<form name> at=X,Y,W,H text=<text>      (a hint on screen)
//
// Texts are UTF-8 with CR and LF written as \r and \n. paints counts the times the program has
// painted a control that it draws itself.
//
//   mtr508-window-probe error-text CODE     the system's message for a Windows error code, without
//                                           its trailing line break and full stop
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

std::string TextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return Escaped(Utf8(text));
}

std::string ClassOf(HWND window) {
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return Utf8(name);
}

std::string NameOf(HWND window) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropW(window, L"MtrName")));
    if (!atom) return "-";
    wchar_t name[256] = {};
    GlobalGetAtomNameW(atom, name, 256);
    return Utf8(name);
}

// A drop-down list's items, and its selected item as its text.
std::string ItemText(HWND window, int index) {
    const auto length = SendMessageW(window, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(window, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return Escaped(Utf8(text));
}

std::string ComboText(HWND window) {
    const auto selected = static_cast<int>(SendMessageW(window, CB_GETCURSEL, 0, 0));
    const auto count = static_cast<int>(SendMessageW(window, CB_GETCOUNT, 0, 0));
    std::string items;
    for (int i = 0; i < count; ++i) {
        if (i > 0) items += ';';
        items += ItemText(window, i);
    }
    std::string line = " items=";
    line += items;
    line += " text=";
    if (selected >= 0) line += ItemText(window, selected);
    return line;
}

std::string Paints(HWND window) {
    if (!GetPropW(window, L"MtrPaints")) return {};
    return " paints=" + std::to_string(reinterpret_cast<UINT_PTR>(GetPropW(window, L"MtrPaints")));
}

std::string output;

void Line(const std::string& line) { output += line + "\n"; }

// The window that has the keyboard focus in the thread that owns window.
HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

BOOL CALLBACK Control(HWND window, LPARAM) {
    if (NameOf(window) == "-") return TRUE;
    RECT r;
    GetWindowRect(window, &r);
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    Line("control " + NameOf(window) + " " + ClassOf(window) + " at=" + std::to_string(r.left) + "," +
         std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top) +
         " centre=" + std::to_string(centre.x) + "," + std::to_string(centre.y) +
         " enabled=" + (IsWindowEnabled(window) ? "1" : "0") + " visible=" + (IsWindowVisible(window) ? "1" : "0") +
         " focused=" + (FocusOf(window) == window ? "1" : "0") + Paints(window) +
         (ClassOf(window) == "ComboBox" ? ComboText(window) : " text=" + TextOf(window)));
    return TRUE;
}

BOOL CALLBACK BoxText(HWND window, LPARAM text) {
    if (ClassOf(window) == "Static" && GetWindowTextLengthW(window) > 0) {
        *reinterpret_cast<std::string*>(text) += TextOf(window);
    }
    return TRUE;
}

// A hint's text: a tooltip answers WM_GETTEXT with the text it shows.
std::string TipText(HWND window) {
    wchar_t text[1024] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &copied);
    return Escaped(Utf8(text));
}

BOOL CALLBACK TopLevel(HWND window, LPARAM) {
    if (!IsWindowVisible(window)) return TRUE;
    const std::string cls = ClassOf(window);
    if (cls == "MtrForm" || cls == "MtrDialog") {
        RECT outer;
        RECT client;
        GetWindowRect(window, &outer);
        GetClientRect(window, &client);
        Line("form " + NameOf(window) + " outer=" + std::to_string(outer.left) + "," + std::to_string(outer.top) + "," +
             std::to_string(outer.right - outer.left) + "," + std::to_string(outer.bottom - outer.top) +
             " client=" + std::to_string(client.right) + "," + std::to_string(client.bottom) +
             " front=" + (GetForegroundWindow() == window ? "1" : "0") + " caption=" + TextOf(window));
        EnumChildWindows(window, Control, 0);
    } else if (cls == "tooltips_class32") {
        RECT r;
        GetWindowRect(window, &r);
        Line("tip owner=" + NameOf(GetWindow(window, GW_OWNER)) + " at=" + std::to_string(r.left) + "," +
             std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top) +
             " text=" + TipText(window));
    } else if (cls == "#32770") {
        std::string text;
        EnumChildWindows(window, BoxText, reinterpret_cast<LPARAM>(&text));
        Line("box caption=" + TextOf(window) + " text=" + text);
    }
    return TRUE;
}

void ErrorText(int code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer ? buffer : L"", length);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
    Line(Escaped(Utf8(text)));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "error-text" && argc == 3) {
        ErrorText(std::atoi(argv[2]));
    } else {
        EnumWindows(TopLevel, 0);
    }
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), output.data(), static_cast<DWORD>(output.size()), &written, nullptr);
    return 0;
}
