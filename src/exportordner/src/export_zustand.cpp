/*
 * Looks up the export state registered on the application, or null.
 */
#include "exportordner/export_zustand.hpp"

namespace quelm::exportordner {

ExportZustand* zustand(const shell::AppHandle& app) { return app.state().try_get<ExportZustand>(); }

}  // namespace quelm::exportordner
