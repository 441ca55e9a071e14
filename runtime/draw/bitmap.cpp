// Bitmap services: the checked view of a device-independent bitmap and of a
// bitmap file, drawing such a file, copying with one transparent colour,
// the transparent colour of a 4- or 8-bit colour table, image palettes,
// alpha blending through msimg32.dll, and capturing the image of a window or
// of the whole screen onto the current device context.
//
// Every size a bitmap states about itself is untrusted: a view is made only
// when the header, the colour table and the pixel rows all lie inside the
// bytes the caller holds, and the services work only through such a view.
#include "runtime/draw/draw.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "runtime/store/mem.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/panelwin.h"

typedef int64_t i64;  // sizes computed without overflow

// ---------------------------------------------------------------------------
// Checked views
// ---------------------------------------------------------------------------

enum {
    BMP_FILE_HEADER = 14,     // BITMAPFILEHEADER
    BMP_CORE_HEADER = 12,     // BITMAPCOREHEADER
    BMP_INFO_HEADER = 40,     // BITMAPINFOHEADER
    BMP_MAX_HEADER = 124,     // BITMAPV5HEADER, the largest header known
    BMP_MAX_SIDE = 32767,     // widths and heights beyond this are refused
};

i16 dc_ViewDib(u8* dib, i32 size, const u8* bits, i32 bits_size, DibView* view)
{
    assert(view != nullptr);
    memset(view, 0, sizeof *view);
    if (dib == nullptr || size < 4) return 1;
    u32 header = rd_u32(dib);
    i64 width, height;
    i16 planes, bit_count;
    u32 compression = BI_RGB, used = 0, image_size = 0;
    if (header == BMP_CORE_HEADER) {
        if (size < BMP_CORE_HEADER) return 1;
        width = rd_u16(dib + 4);
        height = rd_u16(dib + 6);
        planes = rd_i16(dib + 8);
        bit_count = rd_i16(dib + 10);
    } else {
        if (header < BMP_INFO_HEADER || header > BMP_MAX_HEADER || (i64)header > size) return 1;
        width = rd_i32(dib + 4);
        height = rd_i32(dib + 8);
        planes = rd_i16(dib + 12);
        bit_count = rd_i16(dib + 14);
        compression = rd_u32(dib + 16);
        image_size = rd_u32(dib + 20);
        used = rd_u32(dib + 32);
    }
    if (planes != 1) return 1;
    if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 16 && bit_count != 24 &&
        bit_count != 32)
        return 1;
    i64 rows = height < 0 ? -height : height;
    if (width <= 0 || width > BMP_MAX_SIDE || rows == 0 || rows > BMP_MAX_SIDE) return 1;

    // The colour table: biClrUsed entries (0 = all for 8 bits or fewer),
    // never more than the bit count can index.
    i64 colours = 0;
    if (bit_count <= 8) {
        i64 full = (i64)1 << bit_count;
        colours = used == 0 ? full : (i64)used;
        if (colours > full) return 1;
    } else {
        if (used > 256) return 1;
        colours = used;  // an optional table for palette displays
    }
    i64 masks = 0;
    if (compression == BI_BITFIELDS) {
        if (bit_count != 16 && bit_count != 32) return 1;
        if (header == BMP_INFO_HEADER) masks = 12;  // the masks follow a plain header
    } else if (compression == BI_RLE8) {
        if (bit_count != 8 || height < 0) return 1;
    } else if (compression == BI_RLE4) {
        if (bit_count != 4 || height < 0) return 1;
    } else if (compression != BI_RGB) {
        return 1;  // embedded JPEG, PNG and others are not drawn
    }
    i64 entry = header == BMP_CORE_HEADER ? 3 : 4;
    i64 table_end = (i64)header + masks + colours * entry;
    if (table_end > size) return 1;

    // The pixel rows: stride x rows for uncompressed images, biSizeImage
    // bytes of runs for compressed ones.
    i64 stride = ((width * bit_count + 31) / 32) * 4;
    i64 needed = (compression == BI_RLE8 || compression == BI_RLE4) ? (i64)image_size : stride * rows;
    if (needed <= 0) return 1;
    if (bits == nullptr) {
        bits = dib + table_end;
        bits_size = (i32)(size - table_end);
    } else if (bits_size < 0) {
        return 1;
    }
    if (needed > bits_size) return 1;

    view->info = dib;
    view->header_size = (i32)header;
    view->info_size = (i32)table_end;
    view->width = (i32)width;
    view->height = (i32)height;
    view->bit_count = bit_count;
    view->compression = compression;
    view->colours = (i32)colours;
    view->entry_size = (i16)entry;
    view->table = dib + header + masks;
    view->bits = bits;
    view->bits_size = (i32)needed;
    return 0;
}

i16 dc_ViewBitmapFile(u8* file, i32 size, DibView* view)
{
    assert(view != nullptr);
    memset(view, 0, sizeof *view);
    if (file == nullptr || size < BMP_FILE_HEADER + BMP_CORE_HEADER) return 1;
    if (file[0] != 'B' || file[1] != 'M') return 1;
    u32 offset = rd_u32(file + 10);
    if (offset < (u32)BMP_FILE_HEADER || (i64)offset >= size) return 1;
    u8* dib = file + BMP_FILE_HEADER;
    i32 dib_size = size - BMP_FILE_HEADER;
    if (dc_ViewDib(dib, dib_size, file + offset, size - (i32)offset, view) != 0) return 1;
    // The pixels may not overlap the header and the colour table.
    if ((i64)offset < BMP_FILE_HEADER + (i64)view->info_size) {
        memset(view, 0, sizeof *view);
        return 1;
    }
    return 0;
}

i16 dc_DrawBitmapFile(u8* file, i32 size, const RECT* rect)
{
    assert(rect != nullptr);
    DibView view;
    if (dc_ViewBitmapFile(file, size, &view) != 0) return 1;
    if (engine_dc == nullptr) return 1;
    // GDI reads the header and the table through a BITMAPINFO; the view
    // guarantees that both lie in the caller's bytes.
    int rows = view.height < 0 ? -view.height : view.height;
    int done = StretchDIBits(engine_dc, rect->left, rect->top, rect->right - rect->left,
                             rect->bottom - rect->top, 0, 0, view.width, rows, view.bits,
                             reinterpret_cast<const BITMAPINFO*>(view.info), DIB_RGB_COLORS, SRCCOPY);
    return done == 0 || done == (int)GDI_ERROR ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Transparent copy, colour tables and palettes
// ---------------------------------------------------------------------------

i16 dc_TransparentBlt(HDC destination, HDC source, i16 x, i16 y, i16 width, i16 height, COLORREF transparent)
{
    if (destination == nullptr || source == nullptr || width <= 0 || height <= 0) return 0;
    HDC mask_dc = CreateCompatibleDC(destination);
    HDC inverse_dc = CreateCompatibleDC(destination);
    HDC colour_dc = CreateCompatibleDC(destination);
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    HBITMAP inverse = CreateBitmap(width, height, 1, 1, nullptr);
    HBITMAP colour = CreateCompatibleBitmap(destination, width, height);
    if (mask_dc != nullptr && inverse_dc != nullptr && colour_dc != nullptr && mask != nullptr &&
        inverse != nullptr && colour != nullptr) {
        HGDIOBJ old_mask = SelectObject(mask_dc, mask);
        HGDIOBJ old_inverse = SelectObject(inverse_dc, inverse);
        HGDIOBJ old_colour = SelectObject(colour_dc, colour);
        SetMapMode(source, GetMapMode(destination));

        // Colour to monochrome: pixels of the background colour become white.
        COLORREF old_text = GetTextColor(source);
        COLORREF old_back = SetBkColor(source, transparent);
        BitBlt(mask_dc, 0, 0, width, height, source, 0, 0, SRCCOPY);
        SetBkColor(source, old_back);
        BitBlt(inverse_dc, 0, 0, width, height, mask_dc, 0, 0, NOTSRCCOPY);

        // Monochrome to colour takes the DCs' text (0 bits) and background
        // (1 bits) colours: black and white make the masks plain AND masks.
        SetBkColor(colour_dc, RGB(255, 255, 255));
        SetTextColor(colour_dc, RGB(0, 0, 0));
        SetBkColor(source, RGB(255, 255, 255));
        SetTextColor(source, RGB(0, 0, 0));
        BitBlt(colour_dc, 0, 0, width, height, destination, x, y, SRCCOPY);
        BitBlt(colour_dc, 0, 0, width, height, mask_dc, 0, 0, SRCAND);
        BitBlt(source, 0, 0, width, height, inverse_dc, 0, 0, SRCAND);
        SetBkColor(source, old_back);
        SetTextColor(source, old_text);
        BitBlt(colour_dc, 0, 0, width, height, source, 0, 0, SRCPAINT);
        BitBlt(destination, x, y, width, height, colour_dc, 0, 0, SRCCOPY);

        SelectObject(mask_dc, old_mask);
        SelectObject(inverse_dc, old_inverse);
        SelectObject(colour_dc, old_colour);
    }
    if (mask != nullptr) DeleteObject(mask);
    if (inverse != nullptr) DeleteObject(inverse);
    if (colour != nullptr) DeleteObject(colour);
    if (mask_dc != nullptr) DeleteDC(mask_dc);
    if (inverse_dc != nullptr) DeleteDC(inverse_dc);
    if (colour_dc != nullptr) DeleteDC(colour_dc);
    return 0;
}

i16 dc_ApplyTransparentColour(DibView* view, ColourCode colour)
{
    assert(view != nullptr);
    if (view->info == nullptr || (view->bit_count != 4 && view->bit_count != 8)) return 0;
    if (view->compression != BI_RGB || view->bits == nullptr || view->bits_size < 1) return 0;
    i32 key = view->bit_count == 4 ? (view->bits[0] >> 4) : view->bits[0];
    if (key >= view->colours) return 0;  // the first pixel names no table entry: no key colour

    COLORREF replacement = RGB(255, 255, 255);
    if (clr_GetBrush(colour, 'b') != wp_GetTransparentBrush()) replacement = clr_GetColourRef(colour, 'b');

    u8* table = view->table;
    i32 step = view->entry_size;
    u8 blue = table[key * step], green = table[key * step + 1], red = table[key * step + 2];
    for (i32 k = 0; k < view->colours; ++k) {
        u8* e = table + k * step;
        if (e[0] == blue && e[1] == green && e[2] == red) {
            e[0] = GetBValue(replacement);
            e[1] = GetGValue(replacement);
            e[2] = GetRValue(replacement);
        }
    }
    return 0;
}

i16 dc_CreateImagePalette(u8 own_palette, const DibView* view, HPALETTE* image_palette, i16 display_colours,
                          HPALETTE* shared_palette, HDC dc)
{
    assert(shared_palette != nullptr);
    if (display_colours < 17 || display_colours > 256) return 0;

    // LOGPALETTE with room for 256 entries.
    struct {
        WORD version;
        WORD count;
        PALETTEENTRY entries[256];
    } pal;
    static_assert(sizeof(pal) == 4 + 256 * 4, "a 256-entry logical palette");
    memset(&pal, 0, sizeof pal);
    pal.version = 0x300;

    if (own_palette != 0 && view != nullptr && view->info != nullptr && view->bit_count == 8 &&
        image_palette != nullptr) {
        // The image's own colours, as many as its table holds; made once
        // per image (a second request keeps the palette already made, so
        // repeated paints create no further GDI objects).
        if (*image_palette != nullptr) return 1;
        i32 n = view->colours;
        assert(n >= 1 && n <= 256);
        pal.count = (WORD)n;
        for (i32 k = 0; k < n; ++k) {
            const u8* e = view->table + k * view->entry_size;
            pal.entries[k].peRed = e[2];
            pal.entries[k].peGreen = e[1];
            pal.entries[k].peBlue = e[0];
        }
        *image_palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&pal));
        return 1;
    }
    if (*shared_palette == nullptr) {
        pal.count = 256;
        HDC screen = dc != nullptr ? dc : GetDC(nullptr);
        GetSystemPaletteEntries(screen, 0, 40, pal.entries);
        if (dc == nullptr) ReleaseDC(nullptr, screen);
        static const u8 steps[6] = {0, 51, 102, 153, 204, 255};
        i32 k = 40;
        for (int b = 0; b < 6; ++b)
            for (int g = 0; g < 6; ++g)
                for (int r = 0; r < 6; ++r) {
                    pal.entries[k].peRed = steps[r];
                    pal.entries[k].peGreen = steps[g];
                    pal.entries[k].peBlue = steps[b];
                    pal.entries[k].peFlags = 0;
                    ++k;
                }
        assert(k == 256);
        *shared_palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&pal));
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Alpha blending
// ---------------------------------------------------------------------------

typedef BOOL(WINAPI* AlphaBlendFn)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);

// 0 not looked up yet, 1 found, -1 not available.
static i16 s_alphaState = 0;
static AlphaBlendFn s_alphaBlend = nullptr;

// Loads msimg32.dll from the system directory (never along the search path)
// and looks AlphaBlend up, once.
static AlphaBlendFn bmp_GetAlphaBlend()
{
    if (s_alphaState == 0) {
        s_alphaState = -1;
        char path[MAX_PATH + 16];
        UINT n = GetSystemDirectoryA(path, MAX_PATH);
        if (n > 0 && n < MAX_PATH) {
            strcpy(path + n, "\\msimg32.dll");
            HMODULE module = LoadLibraryA(path);
            if (module != nullptr) {
                s_alphaBlend = reinterpret_cast<AlphaBlendFn>(
                    reinterpret_cast<void*>(GetProcAddress(module, "AlphaBlend")));
                if (s_alphaBlend != nullptr) s_alphaState = 1;
            }
        }
    }
    return s_alphaState == 1 ? s_alphaBlend : nullptr;
}

i16 dc_AlphaBlend(HDC destination, i16 x, i16 y, i16 width, i16 height, HDC source, i16 source_x,
                  i16 source_y, i16 source_width, i16 source_height)
{
    AlphaBlendFn blend = bmp_GetAlphaBlend();
    if (blend == nullptr) return 0;
    BLENDFUNCTION f;
    f.BlendOp = AC_SRC_OVER;
    f.BlendFlags = 0;
    f.SourceConstantAlpha = 255;
    f.AlphaFormat = AC_SRC_ALPHA;
    blend(destination, x, y, width, height, source, source_x, source_y, source_width, source_height, f);
    return 1;
}

// ---------------------------------------------------------------------------
// Window images
// ---------------------------------------------------------------------------

// The 8-character window name of a text: up to its end, its first '.' or 8
// characters, blank-padded.
static void bmp_WindowName(const char* text, char* name8)
{
    memset(name8, ' ', 8);
    if (text == nullptr) return;
    for (int k = 0; k < 8 && text[k] != 0 && text[k] != '.'; ++k) name8[k] = text[k];
}

i16 dc_BlitWindowImage(const char* name, RECT* rect, char fit)
{
    assert(rect != nullptr);
    if (name == nullptr || engine_dc == nullptr) return 0;
    HDC source = nullptr;
    HWND window = nullptr;
    i32 width = 0, height = 0;
    bool desktop = strncmp(name, "DESKTOP", 7) == 0;

    u8* saved_entry = wl_CurEntry();
    i16 saved_id = wl_CurId();
    bool switched = false;
    if (desktop) {
        source = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
        if (source == nullptr) return 0;
        width = GetDeviceCaps(source, HORZRES);
        height = GetDeviceCaps(source, VERTRES);
    } else {
        char name8[8];
        bmp_WindowName(name, name8);
        switched = true;
        if (wl_FindByName(name8) == 0 || memcmp(wl_CurOptions() + WO_WINDOW_NAME, name8, 8) != 0) {
            // No such window: nothing is drawn.
            if (saved_id != 0) wl_Select(saved_id);
            else wl_Point(saved_entry);
            return 0;
        }
        if (wl_CurOptions()[WO_DISPLAY_STATE] != WO_DISPLAY_SHOWN) {
            // Shown first, on the screen: the current DC and the print mode
            // are set aside for that.
            HDC held = engine_dc;
            i16 mode = print_mode;
            engine_dc = nullptr;
            print_mode = 0;
            win_ShowPanelWindow();
            engine_dc = held;
            print_mode = mode;
        }
        window = (HWND)(uintptr_t)rd_u32(wl_CurState() + WS_HWND);
        if (window != nullptr && IsWindow(window)) {
            RECT r;
            GetWindowRect(window, &r);
            width = r.right - r.left;
            height = r.bottom - r.top;
            source = GetWindowDC(window);
        }
    }

    if (source != nullptr && width > 0 && height > 0) {
        HDC memory = CreateCompatibleDC(source);
        HBITMAP bitmap = CreateCompatibleBitmap(source, width, height);
        if (memory != nullptr && bitmap != nullptr) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
            SelectObject(memory, old);
        }
        if (desktop) DeleteDC(source);
        else ReleaseDC(window, source);
        source = nullptr;

        // The header in the device's format, then every row as 32-bit pixels.
        BITMAPINFO* info = bitmap != nullptr ? static_cast<BITMAPINFO*>(ut_Alloc(1, 4140)) : nullptr;
        // 32-bit rows of the whole image; a size beyond the i32 range is
        // not captured.
        i64 wanted = (i64)width * height * 4;
        i32 pixel_bytes = wanted <= 0x7FFFFFFF ? (i32)wanted : 0;
        void* pixels = info != nullptr && pixel_bytes > 0 ? ut_AllocSized(&pixel_bytes) : nullptr;
        if (info != nullptr && pixels != nullptr) {
            memset(info, 0, 4140);
            info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            GetDIBits(memory, bitmap, 0, height, nullptr, info, DIB_RGB_COLORS);
            info->bmiHeader.biBitCount = 32;
            info->bmiHeader.biCompression = BI_RGB;
            info->bmiHeader.biSizeImage = 0;
            info->bmiHeader.biClrUsed = 0;
            int rows = GetDIBits(memory, bitmap, 0, height, pixels, info, DIB_RGB_COLORS);
            if (rows == height) {
                i16 x = (i16)rect->left, y = (i16)rect->top;
                i16 w = (i16)(rect->right - rect->left), h = (i16)(rect->bottom - rect->top);
                if (fit == 'i') {
                    rect->right = rect->left + dc_Scale96X((i16)width);
                    rect->bottom = rect->top + dc_Scale96Y((i16)height);
                } else if (fit == 'a') {
                    img_FitAspect((i16)width, (i16)height, &x, &y, &w, &h);
                    rect->left = x;
                    rect->top = y;
                    rect->right = x + w;
                    rect->bottom = y + h;
                }
                StretchDIBits(engine_dc, rect->left, rect->top, rect->right - rect->left,
                              rect->bottom - rect->top, 0, 0, width, height, pixels, info, DIB_RGB_COLORS,
                              SRCCOPY);
            }
        }
        if (pixels != nullptr) ut_Free(pixels);
        if (info != nullptr) ut_Free(info);
        if (bitmap != nullptr) DeleteObject(bitmap);
        if (memory != nullptr) DeleteDC(memory);
    } else if (source != nullptr) {
        if (desktop) DeleteDC(source);
        else ReleaseDC(window, source);
    }

    if (switched) {
        if (saved_id != 0) wl_Select(saved_id);
        else wl_Point(saved_entry);
    }
    return 0;
}
