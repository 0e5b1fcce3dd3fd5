// TDataFile: checking and repairing the header and field definitions. A
// header read from disk is never trusted; every finding here is reported (or
// raised) before anything relies on it.
#include "engine/storage/data_file.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"
#include "engine/storage/file_names.h"
#include "platform/clock.h"

#include <algorithm>
#include <set>

namespace veldor::engine {

namespace {

bool IsNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 129 && c <= 254);
}

bool TakesSize(std::uint8_t type) {
    return type == fldString || type == fldBytes || type == fldVarBytes;
}

// The slot a field takes by its type and size alone: what the stored storage
// size, not-stored flag and offsets must agree with. Only a live query's
// in-memory result has columns without a slot.
std::uint32_t LayoutSlotSize(const TFieldDefinition& field, bool notStoredAllowed) {
    if (field.IsAutoIncrement() || (notStoredAllowed && field.GetNotStored())) return 0;
    return StorageSizeFor(field.GetType(), field.GetSize()) + 1u;
}

std::string Ending(bool fixed) {
    return fixed ? " in table header, error fixed" : " in table header, error not fixed";
}

std::string TableEnding(bool fixed) {
    return fixed ? ", error fixed" : ", error not fixed";
}

}  // namespace

// One pass over the definitions and the record area. Each finding goes to
// `report`; with `fix` the definition or header is corrected as it goes.
class HeaderAudit {
public:
    HeaderAudit(TDataFile& file, std::vector<TFieldDefinition>& fields, TDataHeader& header,
                TDataFileOwner& owner, std::int64_t fileSize, bool fix,
                std::function<void(std::uint16_t, const std::string&)> report)
        : file_(file),
          fields_(fields),
          header_(header),
          owner_(owner),
          fileSize_(fileSize),
          fix_(fix),
          report_(std::move(report)) {}

    void Run() {
        if (header_.GetVersion() != kDataFileVersion) report_(ec::kWrongVersion, "");
        const auto language = static_cast<std::uint16_t>(header_.GetLanguageId());
        if (language != 0 && !owner_.IsLocaleKnown(language, header_.GetSortId()))
            report_(ec::kLanguageMissing, "");
        std::uint32_t offset = 9;
        for (std::size_t i = 0; i < fields_.size(); ++i) AuditField(i, offset);
        AuditRecordArea(offset);
    }

private:
    void Finding(const std::string& text, bool fixable = true) {
        report_(ec::kHeaderCorrupt, text + (fixable ? Ending(fix_) : ""));
    }

    void AuditName(std::size_t i) {
        TFieldDefinition& field = fields_[i];
        const auto position = static_cast<std::uint16_t>(i + 1);
        const std::string upper = owner_.UpperFieldName(TrimName(field.GetName()));
        if (upper.empty()) {
            Finding("Invalid field name (blank) for field # " + std::to_string(position));
            if (fix_) field.SetName("Repaired_Fld" + std::to_string(position));
            return;
        }
        // A duplicate gets its number in front, which the first-character
        // rule below then makes a valid name of, in the same pass.
        if (!names_.insert(upper).second) {
            Finding("Invalid field name (duplicate) for field " + field.GetName());
            if (fix_) field.SetName(std::to_string(field.GetNumber()) + field.GetName());
        }
        const std::string current = owner_.UpperFieldName(TrimName(field.GetName()));
        if (!IsNameStart(static_cast<unsigned char>(current[0]))) {
            Finding("Invalid field name (first character) for field " + field.GetName());
            // Appended rather than `"_" + name`, which GCC 12 at -O3 takes
            // for an overlapping copy (-Wrestrict).
            if (fix_) field.SetName(std::string(1, '_').append(field.GetName()));
        }
        if (field.Bytes()[fdo::kName] > kMaxFieldNameLength) {
            Finding("Invalid field name (too long) for field " + field.GetName());
            if (fix_) field.SetName(field.GetName());
        }
        if (fix_) names_.insert(owner_.UpperFieldName(TrimName(field.GetName())));
    }

    void AuditExpression(TFieldDefinition& field, const std::string& text, const char* what,
                         void (TFieldDefinition::*clear)(std::string_view)) {
        if (text.empty() || owner_.VerifyFieldExpression(field, text)) return;
        Finding(std::string("Invalid ") + what + " value for field " + field.GetName());
        if (fix_) (field.*clear)("");
    }

    void AuditTypeAndSize(TFieldDefinition& field) {
        if (field.GetType() == fldUnknown)
            Finding("Invalid field data type (unknown) for field " + field.GetName() +
                        " in table header, error cannot be fixed",
                    false);
        const bool sized = TakesSize(field.GetType());
        const bool badSize = sized ? field.GetSize() > kMaxFieldSize : field.GetSize() != 0;
        // Readers size and place every slot by the stored storage size and
        // the not-stored flag, so these must agree with type and size too.
        const bool badLayout =
            field.GetStorageSize() != StorageSizeFor(field.GetType(), field.GetSize()) ||
            (field.GetNotStored() && !file_.GetInMemory());
        if (badSize || badLayout) {
            Finding("Invalid field length for field " + field.GetName());
            if (fix_ && badSize) field.SetSize(sized ? kMaxFieldSize : 0);
            if (fix_) field.SetNotStored(false);
        }
        if (field.GetDecimals() != 0 && field.GetType() != fldBCD) {
            Finding("Invalid field decimals for field " + field.GetName());
            if (fix_) field.SetDecimals(0);
        }
        if (fix_) field.UpdateFieldSize();
    }

    void AuditField(std::size_t i, std::uint32_t& offset) {
        TFieldDefinition& field = fields_[i];
        AuditName(i);
        AuditTypeAndSize(field);
        AuditExpression(field, field.GetDefault(), "default", &TFieldDefinition::SetDefault);
        AuditExpression(field, field.GetMinimum(), "minimum", &TFieldDefinition::SetMinimum);
        AuditExpression(field, field.GetMaximum(), "maximum", &TFieldDefinition::SetMaximum);
        const std::uint32_t expected = field.IsAutoIncrement() ? 5 : offset;
        if (field.GetOffset() != expected) {
            Finding("Invalid field offset for field " + field.GetName());
            if (fix_) field.SetOffset(static_cast<std::uint16_t>(expected));
        }
        offset += LayoutSlotSize(field, file_.GetInMemory());
        const auto position = static_cast<std::uint16_t>(i + 1);
        if (field.GetNumber() != position || !numbers_.insert(field.GetNumber()).second) {
            Finding("Invalid field number for field " + field.GetName());
            if (fix_) field.SetNumber(position);
        }
    }

    void TableFinding(const std::string& text) {
        report_(ec::kHeaderCorrupt, text + TableEnding(fix_));
    }

    void AuditRecordArea(std::uint32_t recordSize) {
        if (header_.GetRecordSize() != recordSize) {
            TableFinding("Invalid physical record length in table header");
            if (fix_ && recordSize <= kMaxRecordSize)
                header_.SetRecordSize(static_cast<std::uint16_t>(recordSize));
        }
        // Records are judged by the size the definitions give them, which is
        // the one a repair puts in the header.
        if (recordSize > kMaxRecordSize) return;
        const std::int64_t size = recordSize;
        const std::int64_t area = fileSize_ - kDataHeaderSize -
                                  static_cast<std::int64_t>(kFieldDefinitionSize) * fields_.size();
        if (area < 0 || area % size != 0) {
            TableFinding("Physical records not aligned on even record size boundaries");
            if (fix_ && area > 0) file_.CutRecordArea(area / size);
        }
        const std::int64_t records = std::max<std::int64_t>(area, 0) / size;
        if (records + 1 != header_.GetNextRecord()) {
            TableFinding("Physical record count not correct");
            if (fix_) header_.SetNextRecord(static_cast<std::int32_t>(records + 1));
        }
        const auto blobs = std::count_if(fields_.begin(), fields_.end(),
                                         [](const auto& f) { return f.GetType() == fldBlob; });
        if (header_.GetBlobFieldCount() != blobs) {
            TableFinding("Invalid BLOB field count in table header");
            if (fix_) header_.SetBlobFieldCount(static_cast<std::uint16_t>(blobs));
        }
    }

    TDataFile& file_;
    std::vector<TFieldDefinition>& fields_;
    TDataHeader& header_;
    TDataFileOwner& owner_;
    std::int64_t fileSize_;
    bool fix_;
    std::function<void(std::uint16_t, const std::string&)> report_;
    std::set<std::string> names_;
    std::set<std::uint16_t> numbers_;
};

void TDataFile::CheckHeader() {
    // The check works on copies: it must not change what it inspects. The
    // copies judge the stored layout bytes, not recomputed ones.
    std::vector<TFieldDefinition> fields = fields_;
    TDataHeader header = header_;
    HeaderAudit audit(*this, fields, header, *owner_, GetSize(), false,
                      [this](std::uint16_t code, const std::string&) { Raise(code); });
    audit.Run();
}

void TDataFile::RepairHeader(const RepairLog& log, bool verifyOnly) {
    if (!verifyOnly) header_.SetVersion(kDataFileVersion);
    const std::uint16_t recordSize = header_.GetRecordSize();
    HeaderAudit audit(*this, fields_, header_, *owner_, GetSize(), !verifyOnly,
                      [&log](std::uint16_t code, const std::string& line) {
                          if (code == ec::kHeaderCorrupt && log) log(line);
                      });
    audit.Run();
    if (verifyOnly) return;
    // Reads ahead and the cache are sized by the record size.
    if (header_.GetRecordSize() != recordSize) ResetCache();
    header_.SetUpdateStamp(static_cast<std::int32_t>(platform::GetTickCount()) +
                           header_.GetNextRecord());
    header_.SetFirstFreeRecord(0);
    header_.SetHeaderChanged(true);
    fieldsChanged_ = true;
}

void TDataFile::CutRecordArea(std::int64_t records) {
    TFileHandlerLock lock(*this);
    SeekTo(RecordOffset(1) + records * header_.GetRecordSize(), ec::kWriteError);
    Write(nullptr, 0);
}

}  // namespace veldor::engine
