#pragma once
// The XML data packet of client datasets: DATAPACKET Version="2.0" with the
// field definitions in METADATA and one ROW per record in ROWDATA, values as
// attributes and nulls as absent attributes; binary fields (bin.hex of
// SUBTYPE Binary or Graphics) carry their bytes in base64. A field whose name cannot be an
// attribute name is written under an alias (attrname) with its own name in
// fieldname. The reader takes UTF-8, UTF-16, ISO-8859-1 and windows-1252, and
// packets in the ANSI code page that declare no encoding.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/RecordStore.h"

// Reads a packet into definitions and a store (both replaced). Raises
// EDatabaseError for a malformed packet; Defs and Store are then unspecified.
void ReadDataPacket(std::string_view Xml, TFieldDefs& Defs, TRecordStore& Store);

// What a reader keeps of the last packet it read in UTF-8 as it lies: its
// text up to the end of METADATA (a few KB at most) and the definitions that
// text gave. A dataset that loads packets of one field list again and again
// reads only the rest of each.
struct TPacketPrefix {
    std::string Text;  // empty: nothing kept
    // Where the document starts after its byte-order mark, and what its
    // declaration says of the encoding.
    size_t BodyAt = 0;
    bool Declared = false, AsciiOnly = false;
    TFieldDefs Defs;
    std::vector<std::string> Names;  // the row attribute of each column
    // The columns by row attribute, for a reader that looks them up so.
    std::unordered_map<std::string, int> ByName;
    uint8_t Path[5] = {};  // what the open elements were where the text ends
};

// The same as the read above, for every packet; Last is what the reader
// kept of the packet before, and is replaced.
void ReadDataPacket(std::string_view Xml, TFieldDefs& Defs, TRecordStore& Store,
                    TPacketPrefix& Last);

// Writes the rows in the given order.
std::string WriteDataPacket(const TFieldDefs& Defs, const TRecordStore& Store,
                            const std::vector<uint32_t>& Rows);

// The writer of packets of one list of definitions, prepared once: the
// attribute names and the text up to the first row are worked out when it is
// made, so that a caller writing many packets of the same fields (a server's
// cached statement) writes only the rows each time. It keeps nothing of Defs;
// WriteDataPacket is one of these made for one packet.
class TDataPacketWriter {
public:
    explicit TDataPacketWriter(const TFieldDefs& Defs);
    // The packet of the rows in the given order; the store's columns are
    // those of the definitions. Raises EDatabaseError for a store with fewer
    // columns and for a date that no packet can hold.
    std::string Write(const TRecordStore& Store, const std::vector<uint32_t>& Rows) const;

private:
    struct TColumn {
        std::string Attribute;  // ' name="'
        std::string Name;       // the field's own, for errors
    };
    std::string FHead;  // everything before the first row
    std::vector<TColumn> FColumns;
    size_t FRowBytes = 0;  // a rough size of a row, for the room to reserve
};

// What ReadDataPacket(WriteDataPacket(Defs, Store, Rows)) gives, made without
// the text in between. False when that cannot be promised for these values
// (the caller then takes the packet's way); Defs and Store are then unspecified.
bool CopyAsDataPacket(const TFieldDefs& Defs, const TRecordStore& Store,
                      const std::vector<uint32_t>& Rows, TFieldDefs& OutDefs, TRecordStore& Out);
