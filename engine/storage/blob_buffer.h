// One BLOB value in memory while a cursor reads or changes it, and its move
// between memory and a chain of blocks in the BLOB file.
//
// The buffer knows two signatures: the one its chain on disk carries (from
// the record slot, `chain signature`) and the one the value is written with
// (`signature`, given a new one by the cursor before Write). A rewrite reuses
// only blocks carrying the chain signature, so a damaged chain that runs into
// another value's blocks never overwrites that value.
#pragma once

#include "engine/storage/blob_file.h"

#include <cstdint>
#include <vector>

namespace veldor::engine {

class TBlobBuffer {
public:
    TBlobBuffer(TBlobFile& file, TRecordCursor* cursor, std::int32_t recordNumber,
                std::int32_t firstBlock, std::int32_t signature, bool allowMissing = false);

    // Reads the first block only: the length, and a buffer of that size.
    void Open();
    // Reads the whole value.
    void Read();
    // Writes the value: in place over its old chain, freeing or adding the
    // difference. Nothing on disk changes when the file cannot take the value.
    void Write();
    // Frees the value's chain.
    void Remove();

    void SetSize(std::int32_t size);
    std::int32_t GetSize() const { return static_cast<std::int32_t>(buffer_.size()); }
    std::uint8_t* GetBuffer() { return buffer_.data(); }
    const std::uint8_t* GetBuffer() const { return buffer_.data(); }

    std::int32_t GetFirstBlock() const { return firstBlock_; }
    std::int32_t GetSignature() const { return signature_; }
    void SetSignature(std::int32_t signature) { signature_ = signature; }
    std::int32_t GetChainSignature() const { return chainSignature_; }
    std::int32_t GetRecordNumber() const { return recordNumber_; }
    bool GetModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

private:
    bool TryOpen();
    bool TryRead();
    // The old chain's blocks that carry its signature, checked end to end.
    std::vector<std::int32_t> OldChain();
    void WriteBlocks(const std::vector<std::int32_t>& reuse, std::int64_t needed);
    std::uint32_t BlocksLeft(std::int64_t bytes) const;
    [[noreturn]] void Raise(std::uint16_t code) const;

    TBlobFile& file_;
    TRecordCursor* cursor_;
    std::int32_t recordNumber_;
    std::int32_t firstBlock_;
    std::int32_t signature_;
    std::int32_t chainSignature_;
    bool allowMissing_;
    bool modified_ = false;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace veldor::engine
