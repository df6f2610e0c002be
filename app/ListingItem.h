#pragma once
// A row of the remote listing. It keeps the entry it shows, so that the
// commands name the entry by the bytes the server sent, never by the text on
// screen (which shows bytes that are not UTF-8 as U+FFFD).
//
// A row of a LIST answer shows the line as it came; a row of an MLSD answer
// shows the entry's facts in fixed columns:
//
//                5  2026-12-30 10:00  a.txt
//            <DIR>  2026-11-30 08:15  pub
//           <LINK>                    bin -> /usr/bin
//
// Sizes and times the listing did not give stay blank; times are UTC, as
// MLSD gives them. The text is made when the view asks for it, so that a
// listing of a million rows holds each name once.

#include <string_view>

#include <QListWidgetItem>
#include <QString>
#include <QVariant>

#include "NyListingEntry.h"

class TListingItem : public QListWidgetItem {
public:
    static constexpr int ItemType = QListWidgetItem::UserType + 1;

    // `machine`: the entry came from MLSD.
    TListingItem(TNyListingEntry entry, bool machine);

    // The entry as the listing gave it; a LIST line of no known format has only its RawLine.
    const TNyListingEntry& Entry() const { return FEntry; }
    // The row's text for the display and edit roles; the others as any item keeps them.
    QVariant data(int role) const override;

    // The row text of an entry from MLSD.
    static QString FactsText(const TNyListingEntry& entry);
    // Bytes from the server for the screen: UTF-8, anything else as U+FFFD.
    static QString Shown(std::string_view bytes);

private:
    TNyListingEntry FEntry;
    bool FMachine;
};
