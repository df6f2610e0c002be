#pragma once
// What the server of a remote session can do beyond the operations every
// server has, as the session learnt it at login: a caller asks here before
// it relies on an operation, rather than reading one protocol's feature list.

struct TNyRemoteCapabilities {
    // FileSize answers with a size.
    bool Sizes = false;
    // ModifiedTime answers with a time.
    bool ModifiedTimes = false;
    // SetModifiedTime is taken: a copy can keep its source's time.
    bool SetModifiedTimes = false;
    // Download from an offset above 0.
    bool ResumeDownload = false;
    // ResumeUpload.
    bool ResumeUpload = false;
    // Listings made of exact facts (kind, size in bytes, time in UTC) rather
    // than lines laid out for people, whose times may lack the year or the zone.
    bool MachineListing = false;

    bool operator==(const TNyRemoteCapabilities&) const = default;
};
