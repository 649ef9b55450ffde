/*
 * Builds the display text of three columns from QFileSystemModel's raw values and passes every
 * other request through. UseProgramLocale has to install the proxy first; only then can it reach
 * the model behind it and the tree view, where each loaded folder may widen the three columns.
 */
#include "FileDialogColumns.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QMimeDatabase>
#include <QTreeView>

#include <algorithm>

namespace {

// QFileSystemModel's columns.
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;

}  // namespace

QVariant FileDialogColumns::data(const QModelIndex& index, int role) const {
    // Null when the source is of another class; without its raw sizes and dates, everything is
    // passed through.
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr) {
        return QIdentityProxyModel::data(index, role);
    }
    // The file model understands only its own indexes, not the proxy's.
    const QModelIndex source = mapToSource(index);
    const QLocale locale;
    switch (index.column()) {
    case kSizeColumn:
        // As the model does: folders have no size.
        return files->isDir(source) ? QString() : locale.formattedDataSize(files->size(source));
    case kTypeColumn:
        // Files are typed by the MIME database, in the default locale;
        // folders by a text of Qt's that its catalogue lacks.
        return files->isDir(source) ? QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")).comment()
                                    : QIdentityProxyModel::data(index, role);
    case kDateColumn:
        return locale.toString(files->lastModified(source), QLocale::ShortFormat);
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

void UseProgramLocale(QFileDialog& picker) {
    picker.setProxyModel(new FileDialogColumns(&picker));
    // The dialog gives the proxy its source inside setProxyModel, so the model is found through
    // the proxy after that call.
    auto* files = qobject_cast<QFileSystemModel*>(picker.proxyModel()->sourceModel());
    auto* view = picker.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (files == nullptr || view == nullptr) {
        return;
    }
    QObject::connect(files, &QFileSystemModel::directoryLoaded, view, [view] {
        QHeaderView* header = view->header();
        const QAbstractItemView* cells = view;  // where the size hint is public
        for (const int column : {kSizeColumn, kTypeColumn, kDateColumn}) {
            // The wider of cells and heading; a column that is already wider keeps its width.
            const int needed = std::max(cells->sizeHintForColumn(column), header->sectionSizeHint(column));
            if (header->sectionSize(column) < needed) {
                header->resizeSection(column, needed);
            }
        }
    });
}
