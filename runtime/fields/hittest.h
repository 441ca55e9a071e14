// Hit tests of panel items: which field, static item, group or repeat group
// lies at a cell of the current panel. Sizes are in tenths of a cell.
#pragma once

#include "runtime/base/base.h"

// Id of the field at (row, column) in window cells, 0 when none; the field
// found becomes the current field. `pixel` 1 takes the fraction of the cell
// from the mouse position of the last event.
i16 cnv_FieldAtCell(i16 row, i16 column, i16 pixel);

// 1 when (row, column), relative to the panel, lies in the current field's
// area. In pixel mode a hidden field is never hit.
i16 cnv_FieldContainsCell(i16 row, i16 column, i16 pixel);

// 1 and the item's row and column in *out_row/*out_column when a static item
// lies at (row, column) in window cells, 0 when none.
i16 cnv_StaticAtCell(i16 row, i16 column, i16* out_row, i16* out_column);

// Id of the last group at (row, column) relative to the panel, 0 when none;
// filter 0 all groups, 1 groups whose type is not 'n', 2 only type 'n'. The
// group found becomes the current group.
i16 cnv_GroupAtCell(i16 row, i16 column, i16 filter);

// Id of the first repeat group at (row, column) relative to the panel, 0 when
// none; it becomes the current repeat group.
i16 cnv_RepeatGroupAtCell(i16 row, i16 column);
