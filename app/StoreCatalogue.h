#pragma once

// The four stores of the current user paired with the window's widgets, in
// the order of the combo box, the tabs and the list boxes. Every place in the
// window that goes from a position, a tab or a list to a store goes through
// this table; the captions and store names come from the command layer
// (StoreCatalogueNames.h).

#include "StoreCatalogueNames.h"

#include <QStringView>

#include <array>

class QListWidget;
class QMenu;
class QObject;
class QWidget;
class TForm1;

struct StoreCatalogueEntry {
    QStringView caption;    // combo item and tab caption
    QStringView storeName;  // the service's store name
    QWidget* TForm1::*tab;
    QListWidget* TForm1::*list;
    QMenu* TForm1::*popup;  // nullptr: the list has no popup menu
};

const std::array<StoreCatalogueEntry, commands::kStoreCount>& StoreCatalogue();

// The row at a combo or tab index; nullptr for an index outside the table
// (-1 when nothing is selected).
const StoreCatalogueEntry* CatalogueEntryAt(int index);

// The row whose list box is list (the list that raised an event); nullptr
// when it is none of the four.
const StoreCatalogueEntry* CatalogueEntryOfList(const TForm1& form, const QObject* list);
