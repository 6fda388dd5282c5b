/*
 * Holds the look its frames read for their object name, title and side.
 */
#include "panels/PanelContent.h"

namespace panels {

PanelContent::PanelContent(PanelLook look, QWidget* parent) : QWidget(parent), look_(std::move(look)) {}

}  // namespace panels
