// The hook table and its inert entries.
#include "runtime/base/hooks.h"

// Supplies the default answers for two tables of function pointers, the hooks and the calls up,
// and the functions that replace entries in them. The inline wrappers call through the tables
// without a null test, so every entry has to hold a function from the start. Installing copies
// only the entries that are set, which keeps that rule and lets several owners each fill their own
// part. Entries with the same signature and neutral answer share one inert function.
static i16 inert_Zero() { return 0; }
static i16 inert_RunEditor(u8*) { return 1; }  // no editor in this program
static const u8* inert_ColourSlot(char) { return nullptr; }
static void* inert_FontRecord() { return nullptr; }
static i16 inert_I16(i16) { return 0; }
static i16 inert_Click(HWND, i16, i16, i16) { return 0; }
static i16 inert_Ruler(HANDLE, HANDLE, i16, i16, HANDLE, i16) { return 0; }
static i16 inert_Block(u8*) { return 0; }
static i16 inert_Buffers(u8**, u8**, u8**, u8**) { return 0; }  // pointers left as they are
// Outside the editor no panel size is imposed: -1 tells the caller to take
// the current panel's own (pnl_GridHeight, pnl_GridWidth).
static i16 inert_NoSize() { return -1; }
static LRESULT inert_Send(HWND, UINT, WPARAM, LPARAM) { return 0; }
static i16 inert_Window(HWND) { return 0; }
static i16 inert_Scroll(i16, char) { return 0; }
static i16 inert_Caret(i16, i16, i16, const char*, i16, char) { return 0; }
static i16 inert_Pair(i16, i16) { return 0; }
static i16 inert_Notify(i16*, i16, char*) { return 0; }

// A hook added to EngineHooks needs a line here: a member left out would be null, and its wrapper
// would call through it.
static const EngineHooks s_inert = {
    .InEditor = inert_Zero,
    .RunEditor = inert_RunEditor,
    .EditorColourSlot = inert_ColourSlot,
    .EditorFontRecord = inert_FontRecord,
    .TakeDesignDrag = inert_I16,
    .AdjustDesignClick = inert_Click,
    .DesignButtonDown = inert_I16,
    .DrawDesignRuler = inert_Ruler,
    .StaticChanged = inert_I16,
    .FieldChanged = inert_I16,
    .GroupChanged = inert_I16,
    .RepeatChanged = inert_I16,
    .DescriptorSet = inert_Block,
    .DesignBuffers = inert_Buffers,
    .PanelHeight = inert_NoSize,
    .PanelWidth = inert_NoSize,
    .WindowMessage = inert_Zero,
    .Shutdown = inert_Zero,
    .FocusControl = inert_Zero,
    .ActivateWindow = inert_Zero,
    .DestroyPanelWindow = inert_Zero,
    .CreatePanelWindow = inert_Zero,
    .ShowPanelWindow = inert_Zero,
    .WaitEvent = inert_Zero,
    .SendMessage = inert_Send,
    .PlacePanelWindow = inert_I16,
    .UpdateWindow = inert_Window,
    .SetScrollPos = inert_Scroll,
    .ShowMenu = inert_Zero,
    .FocusPanel = inert_Zero,
    .PlaceCaret = inert_Caret,
    .ScrollPanel = inert_Pair,
    .RelayoutWindow = inert_Zero,
    .ControlNotify = inert_Notify,
    .ServeControlRequest = inert_Zero,
    .ServeNotifyRequest = inert_Zero,
    .HostActive = inert_Zero,
    .HandOverEnd = inert_Zero,
    .HostInputMode = inert_Zero,
};

// A copy, so that installing hooks changes only this table and s_inert stays available for putting
// the inert answers back.
EngineHooks g_hooks = s_inert;

const EngineHooks* hook_Inert() { return &s_inert; }

void hook_Install(const EngineHooks* hooks)
{
    if (hooks == nullptr) return;
    // The table is a row of function pointers: take each one that is set.
    static_assert(sizeof(EngineHooks) % sizeof(void (*)()) == 0, "hook table holds only pointers");
    const size_t n = sizeof(EngineHooks) / sizeof(void (*)());
    // Both tables are walked as rows of one generic function pointer type. The pointers are only
    // copied through it; calls go through the typed members of g_hooks. A new hook therefore needs
    // no change in this function.
    void (**dst)() = reinterpret_cast<void (**)()>(&g_hooks);
    void (*const* src)() = reinterpret_cast<void (*const*)()>(hooks);
    // A null entry means "keep the present one", so a hook cannot be removed by passing null;
    // install the inert entry instead.
    for (size_t i = 0; i < n; ++i)
        if (src[i] != nullptr) dst[i] = src[i];
}

static i32 inert_Call(i16, u8*) { return 1; }
static i16 inert_TraceLine(const char*) { return UPCALL_TRACE_NOT_STARTED; }
// Serves both OpenWindow and SelectPanel: 1 reports failure, and the block is left as it was.
static i16 inert_Refuse(u8*) { return 1; }
static i16 inert_TraceKey(i16) { return 0; }
// Answers 0 without writing through `data` or `length`, so a caller must not rely on `length`
// being set.
static i32 inert_VarPartHandle(u8**, i32, u32*) { return 0; }

// Unlike the hooks, no separate copy of these first entries is kept, so call_Register(nullptr) or
// null members will not bring them back.
EngineCalls g_calls = {
    .Call = inert_Call,
    .TraceLine = inert_TraceLine,
    .OpenWindow = inert_Refuse,
    .SelectPanel = inert_Refuse,
    .TraceKey = inert_TraceKey,
    .VarPartHandle = inert_VarPartHandle,
};

void call_Register(const EngineCalls* calls)
{
    if (calls == nullptr) return;
    // Entries are tested by name here, so a new member of EngineCalls needs its own line or its
    // registration is silently ignored.
    if (calls->Call != nullptr) g_calls.Call = calls->Call;
    if (calls->TraceLine != nullptr) g_calls.TraceLine = calls->TraceLine;
    if (calls->OpenWindow != nullptr) g_calls.OpenWindow = calls->OpenWindow;
    if (calls->SelectPanel != nullptr) g_calls.SelectPanel = calls->SelectPanel;
    if (calls->TraceKey != nullptr) g_calls.TraceKey = calls->TraceKey;
    if (calls->VarPartHandle != nullptr) g_calls.VarPartHandle = calls->VarPartHandle;
}
