#pragma once

#include "core/shell/OperatorLogin.h"
#include "core/shell/WindowNames.h"

#include <QList>
#include <QString>

namespace core {

// Which login right switches an item of the main window on.
enum class Right { None, Manager, Checker, Normal, Administrator };

bool allows(const OperatorRights& rights, Right right);

// What one menu item or toolbar button of the main window opens.
struct MainWindowItem {
    QString name;   // objectName of the menu item or the toolbar button's key
    QString window; // the window's name in the registry; empty for exit
    bool modal = false;
    Right right = Right::None;
};

// Every menu item and toolbar button, menu items first in menu order.
const QList<MainWindowItem>& mainWindowItems();

// Items with an action of their own rather than opening a window directly.
namespace ItemName {
inline const QString EntrancePhoto = QStringLiteral("mnurcbz");
inline const QString EntrancePhotoKey = QStringLiteral("rcpz");
inline const QString Exit = QStringLiteral("mnutcxt");
inline const QString ExitKey = QStringLiteral("tcxt");
} // namespace ItemName

} // namespace core
