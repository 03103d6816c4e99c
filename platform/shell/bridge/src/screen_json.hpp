// The JSON forms of sizes, positions, rectangles and monitors, as the
// window and webview groups answer them.
#pragma once

#include <nlohmann/json.hpp>

#include "shell/bridge/screen_backend.hpp"

namespace shell::detail {

inline nlohmann::json size_json(PhysicalSize s) { return {{"width", s.width}, {"height", s.height}}; }

inline nlohmann::json position_json(PhysicalPosition p) { return {{"x", p.x}, {"y", p.y}}; }

inline nlohmann::json rect_json(const PhysicalRect& r) {
    return {{"position", position_json(r.position)}, {"size", size_json(r.size)}};
}

inline nlohmann::json monitor_json(const MonitorFacts& m) {
    return {{"name", m.name ? nlohmann::json(*m.name) : nlohmann::json()},
            {"position", position_json(m.area.position)},
            {"size", size_json(m.area.size)},
            {"work_area", m.work_area ? rect_json(*m.work_area) : nlohmann::json()},
            {"scale_factor", m.scale_factor}};
}

}  // namespace shell::detail
