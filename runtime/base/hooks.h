// Deliverable hooks: where a deliverable changes what the engine does.
//
// The engine calls every hook below through one table. Each entry starts out
// inert (it does nothing and gives the neutral answer); a deliverable that
// needs its own behaviour (the editor library, the threaded print library)
// fills the entries it owns with hook_Install at start-up.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

struct EngineHooks {
    // Editor hooks.
    i16 (*InEditor)();                       // 1 when the engine runs inside the panel editor
    i16 (*RunEditor)(u8* block);             // function code 65: runs the editor
    const u8* (*EditorColourSlot)(char side);  // editor's colour descriptor ('f' foreground), or null
    void* (*EditorFontRecord)();             // the editor's current font record, or null
    i16 (*TakeDesignDrag)(i16 arg);          // a finished design-mode drag and its row delta
    i16 (*AdjustDesignClick)(HWND window, i16 a, i16 b, i16 c);
    i16 (*DesignButtonDown)(i16 arg);
    i16 (*DrawDesignRuler)(HANDLE h1, HANDLE h2, i16 a, i16 b, HANDLE h3, i16 c);
    i16 (*StaticChanged)(i16 id);
    i16 (*FieldChanged)(i16 id);
    i16 (*GroupChanged)(i16 id);
    i16 (*RepeatChanged)(i16 id);
    i16 (*DescriptorSet)(u8* block);         // 1 the editor did the set; 2 do it, then call again with null
    i16 (*DesignBuffers)(u8** p1, u8** p2, u8** p3, u8** p4);
    i16 (*PanelHeight)();                    // the edited panel's height in rows; -1 none imposed
    i16 (*PanelWidth)();                     // the edited panel's width in columns; -1 none imposed

    // Program hooks: start of most window messages, last step of the shutdown.
    i16 (*WindowMessage)();
    i16 (*Shutdown)();

    // Redirect hooks: called in place of the window operation while the
    // redirect flag is set (the last five are called directly).
    i16 (*FocusControl)();
    i16 (*ActivateWindow)();
    i16 (*DestroyPanelWindow)();
    i16 (*CreatePanelWindow)();
    i16 (*ShowPanelWindow)();
    i16 (*WaitEvent)();
    LRESULT (*SendMessage)(HWND window, UINT message, WPARAM wp, LPARAM lp);
    i16 (*PlacePanelWindow)(i16 arg);
    i16 (*UpdateWindow)(HWND window);
    i16 (*SetScrollPos)(i16 position, char bar);
    i16 (*ShowMenu)();
    i16 (*FocusPanel)();
    i16 (*PlaceCaret)(i16 row, i16 col, i16 caret_col, const char* text, i16 length, char kind);
    i16 (*ScrollPanel)(i16 prev_row_offset, i16 prev_col_offset);
    i16 (*RelayoutWindow)();
    i16 (*ControlNotify)(i16* id, i16 code, char* text);
    i16 (*ServeControlRequest)();
    i16 (*ServeNotifyRequest)();
    i16 (*HostActive)();
    i16 (*HandOverEnd)();
    i16 (*HostInputMode)();
};

// The hooks in force. Entries are never null.
extern EngineHooks g_hooks;

// The inert table, as the engine starts.
const EngineHooks* hook_Inert();

// Takes every non-null entry of `hooks` into the table; null entries keep
// what the table holds. hook_Install(hook_Inert()) makes every hook inert again.
void hook_Install(const EngineHooks* hooks);

// The engine's call sites.
inline i16 hook_InEditor() { return g_hooks.InEditor(); }
inline i16 hook_RunEditor(u8* block) { return g_hooks.RunEditor(block); }
inline const u8* hook_EditorColourSlot(char side) { return g_hooks.EditorColourSlot(side); }
inline void* hook_EditorFontRecord() { return g_hooks.EditorFontRecord(); }
inline i16 hook_TakeDesignDrag(i16 a) { return g_hooks.TakeDesignDrag(a); }
inline i16 hook_AdjustDesignClick(HWND w, i16 a, i16 b, i16 c) { return g_hooks.AdjustDesignClick(w, a, b, c); }
inline i16 hook_DesignButtonDown(i16 a) { return g_hooks.DesignButtonDown(a); }
inline i16 hook_DrawDesignRuler(HANDLE h1, HANDLE h2, i16 a, i16 b, HANDLE h3, i16 c)
{
    return g_hooks.DrawDesignRuler(h1, h2, a, b, h3, c);
}
inline i16 hook_StaticChanged(i16 id) { return g_hooks.StaticChanged(id); }
inline i16 hook_FieldChanged(i16 id) { return g_hooks.FieldChanged(id); }
inline i16 hook_GroupChanged(i16 id) { return g_hooks.GroupChanged(id); }
inline i16 hook_RepeatChanged(i16 id) { return g_hooks.RepeatChanged(id); }
inline i16 hook_DescriptorSet(u8* block) { return g_hooks.DescriptorSet(block); }
inline i16 hook_DesignBuffers(u8** p1, u8** p2, u8** p3, u8** p4) { return g_hooks.DesignBuffers(p1, p2, p3, p4); }
inline i16 hook_PanelHeight() { return g_hooks.PanelHeight(); }
inline i16 hook_PanelWidth() { return g_hooks.PanelWidth(); }
inline i16 prg_WindowMessageHook() { return g_hooks.WindowMessage(); }
inline i16 prg_ShutdownHook() { return g_hooks.Shutdown(); }
inline i16 hook_FocusControl() { return g_hooks.FocusControl(); }
inline i16 hook_ActivateWindow() { return g_hooks.ActivateWindow(); }
inline i16 hook_DestroyPanelWindow() { return g_hooks.DestroyPanelWindow(); }
inline i16 hook_CreatePanelWindow() { return g_hooks.CreatePanelWindow(); }
inline i16 hook_ShowPanelWindow() { return g_hooks.ShowPanelWindow(); }
inline i16 hook_WaitEvent() { return g_hooks.WaitEvent(); }
inline LRESULT hook_SendMessage(HWND w, UINT m, WPARAM wp, LPARAM lp) { return g_hooks.SendMessage(w, m, wp, lp); }
inline i16 hook_PlacePanelWindow(i16 a) { return g_hooks.PlacePanelWindow(a); }
inline i16 hook_UpdateWindow(HWND w) { return g_hooks.UpdateWindow(w); }
inline i16 hook_SetScrollPos(i16 pos, char bar) { return g_hooks.SetScrollPos(pos, bar); }
inline i16 hook_ShowMenu() { return g_hooks.ShowMenu(); }
inline i16 hook_FocusPanel() { return g_hooks.FocusPanel(); }
inline i16 hook_PlaceCaret(i16 row, i16 col, i16 caret_col, const char* text, i16 length, char kind)
{
    return g_hooks.PlaceCaret(row, col, caret_col, text, length, kind);
}
inline i16 hook_ScrollPanel(i16 prev_row, i16 prev_col) { return g_hooks.ScrollPanel(prev_row, prev_col); }
inline i16 hook_RelayoutWindow() { return g_hooks.RelayoutWindow(); }
inline i16 hook_ControlNotify(i16* id, i16 code, char* text) { return g_hooks.ControlNotify(id, code, text); }
inline i16 hook_ServeControlRequest() { return g_hooks.ServeControlRequest(); }
inline i16 hook_ServeNotifyRequest() { return g_hooks.ServeNotifyRequest(); }
inline i16 hook_HostActive() { return g_hooks.HostActive(); }
inline i16 hook_HandOverEnd() { return g_hooks.HandOverEnd(); }
inline i16 hook_HostInputMode() { return g_hooks.HostInputMode(); }

// ---------------------------------------------------------------------------
// Calls up
//
// What the panel store, the fields and the drawing services need of the call
// interface above them: the in-process call, a trace line, opening a window
// and selecting a panel by the blocks of their function codes. The call
// interface registers the entries when the engine starts (api_RegisterCalls);
// until then each answers as if nothing could be done, so a lower layer never
// names the layer above it.

// The trace modes that TraceLine(null) answers and the file layer tests.
enum : u8 {
    UPCALL_TRACE_FILES = 4,          // the files opened are traced
    UPCALL_TRACE_NOT_STARTED = 255,  // tracing has not started yet
};

struct EngineCalls {
    i32 (*Call)(i16 code, u8* block);    // the in-process call; 1 when not registered
    i16 (*TraceLine)(const char* text);  // writes a trace line; null text answers the trace mode
    i16 (*OpenWindow)(u8* block);        // function code 0 on a window block; 1 when not registered
    i16 (*SelectPanel)(u8* block);       // makes the named loaded panel current; 1 when not registered
    i16 (*TraceKey)(i16 key);            // traces a converse result; answers the trace mode (0 off)
    // The handle texts of copied variable parts (api_VarPartHandle: mode -2
    // answers 1 when *data is the handle of a copy the engine holds);
    // 0 when not registered.
    i32 (*VarPartHandle)(u8** data, i32 mode, u32* length);
};

// The calls in force. Entries are never null.
extern EngineCalls g_calls;

// Takes every non-null entry of `calls` into the table.
void call_Register(const EngineCalls* calls);

inline i32 up_Call(i16 code, u8* block) { return g_calls.Call(code, block); }
inline i16 up_TraceLine(const char* text) { return g_calls.TraceLine(text); }
inline i16 up_OpenWindow(u8* block) { return g_calls.OpenWindow(block); }
inline i16 up_SelectPanel(u8* block) { return g_calls.SelectPanel(block); }
inline i16 up_TraceKey(i16 key) { return g_calls.TraceKey(key); }
inline i32 up_VarPartHandle(u8** data, i32 mode, u32* length) { return g_calls.VarPartHandle(data, mode, length); }
