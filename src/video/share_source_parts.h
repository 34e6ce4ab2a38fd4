// Pieces of the share dialog's source column: the rows of the source list,
// the tab row with its refresh button, the crop buttons under the preview and
// the two buttons of the crop drawing mode.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "video/frame_fit.h"

struct AppState;
struct ShareSource;

// One row per source of `kind` (list order), the selected one marked; a click
// writes that source's index in the whole list to `selected`.
void draw_share_source_list(float width, const std::vector<std::shared_ptr<ShareSource>>& sources, int kind,
                            bool camera_only, bool compact, std::int64_t& selected);
// `draw_tabs` in the width less 44, then the refresh button, which lists the
// sources again into the record and sets `refreshed`.
void draw_refresh_sources_button(AppState& app, float width, const std::function<void(float)>& draw_tabs,
                                 bool& refreshed);
// "Выбрать область мышью" / "Изменить область", the crop's size and "Сброс".
// Returns whether the user asked to draw a crop.
bool draw_crop_controls(AppState& app, bool cropped, const CropRect& crop);
// "Отмена" and "Использовать эту область"; also leaves the drawing mode once
// neither a preview runs nor a picture is left.
void draw_crop_toolbar(AppState& app, float width, bool usable, bool picture_shown);
