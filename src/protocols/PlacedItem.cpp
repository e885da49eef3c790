/*
 * Puts laid-out items into a PDF: PlaceTextLine turns centimetre positions into item points,
 * DrawPlacedItems replays the items page by page into an open CPdfDocument, and
 * WritePlacedItemsPdf wraps that drawing in a temporary file that is renamed over the target.
 */
#include "protocols/PlacedItem.h"

#include "base/PdfDocument.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

void PlaceTextLine(std::vector<sPlacedItem>& items, int page, double xCm, double top, double textHeightCm,
                   const QString& text)
{
    if (text.isEmpty())
        return;
    sPlacedItem item;
    item.page = page;
    item.x = CPdfDocument::Cm(xCm);
    // y is the baseline: a line at top 100 with a 0.3 cm text gets its baseline 0.3 cm lower and a
    // font of that same height.
    item.y = top + CPdfDocument::Cm(textHeightCm);
    item.size = CPdfDocument::Cm(textHeightCm);
    item.text = text;
    items.push_back(std::move(item));
}

void DrawPlacedItems(CPdfDocument& pdf, const std::vector<sPlacedItem>& items, int pageCount)
{
    // One pass over the items in page order; the order within a page stays as placed.
    std::vector<const sPlacedItem*> ordered;
    ordered.reserve(items.size());
    for (const sPlacedItem& item : items)
        ordered.push_back(&item);
    // Pointers avoid copying pictures; stable_sort keeps the placing order within each page.
    std::stable_sort(ordered.begin(), ordered.end(), [](const sPlacedItem* a, const sPlacedItem* b) { return a->page < b->page; });
    int page = 0;
    for (const sPlacedItem* item : ordered) {
        // Pages are added up to the item's page but never beyond pageCount − 1, so an item on a
        // later or negative page fails the next check and is dropped; page 0 items are drawn even
        // with pageCount 0.
        for (; page < item->page && page + 1 < pageCount; ++page)
            pdf.NewPage();
        if (item->page != page)
            continue; // outside the pages
        if (item->kind == sPlacedItem::eKind::Text)
            pdf.Text(item->x, item->y, item->text, item->size);
        else
            pdf.ImageToHeight(item->x, item->y, item->size, item->picture);
    }
    // Trailing pages without items are still added.
    for (; page + 1 < pageCount; ++page)
        pdf.NewPage();
}

bool WritePlacedItemsPdf(const QString& path, const std::vector<sPlacedItem>& items, int pageCount, const QString& title,
                         QString* reason)
{
    auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    // Written beside the target and renamed over it, so that a failure keeps an older file whole.
    QTemporaryFile temporary(QFileInfo(path).absolutePath() + QStringLiteral("/.protocol-XXXXXX.pdf"));
    // Opened only to create a unique name, then closed so the PDF writer can open it by name;
    // until autoRemove is switched off, every failure path deletes it.
    if (!temporary.open())
        return fail(temporary.errorString());
    temporary.close();
    CPdfDocument pdf;
    if (!pdf.Open(temporary.fileName(), CPdfDocument::eOrientation::Portrait, title))
        return fail(pdf.ErrorText());
    DrawPlacedItems(pdf, items, pageCount);
    if (!pdf.Close())
        return fail(pdf.ErrorText());
    // std::rename replaces an existing target, where QFile::rename would refuse.
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    temporary.setAutoRemove(false); // it has become the target
    // The temporary file was created readable by its owner only, and the rename keeps that.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}
