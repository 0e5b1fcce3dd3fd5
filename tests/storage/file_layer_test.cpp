// The pooled file layer through TFileHandler, for memory and physical files
// alike, plus the parts that only physical files have.
#include "engine/storage/file_list.h"
#include "engine/storage/file_names.h"
#include "engine/storage/memory_file.h"
#include "engine/storage/native_errors.h"
#include "engine/storage/support_functions.h"
#include "platform/clock.h"
#include "platform/files/file_system.h"
#include "tests/storage/file_test_util.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace veldor::engine;
using veldor::test::EngineErrorOf;
using veldor::test::MakeHandler;
using veldor::test::ReadAll;
using veldor::test::WriteText;
namespace fs = std::filesystem;

namespace {

// Exercises file handlers on memory files and on real files in a temporary directory: sharing,
// exclusive use, locks, cutting, copying, renaming and the resulting error codes. The base fixture
// holds the support functions scope, without which the file pool does not exist; the parameterised
// fixture runs the same test bodies for both kinds of file and differs in how it forms names and
// handlers. Handlers that name the same file meet in one pooled file while it is open. Refusals
// arrive as exceptions, which EngineErrorOf turns into codes to compare. The last test uses no
// fixture because it must begin without a scope.
class FileLayer : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    // Handlers are locals of the test bodies and so are destroyed before the fixture's members,
    // while the pool still exists. Members go in reverse order, the directory first and this scope
    // last.
    TSupportFunctionsScope support_;
    veldor::test::TempDir dir_;
};

// The same behaviour for both kinds of file.
class FileKinds : public FileLayer, public ::testing::WithParamInterface<bool> {
protected:
    bool InMemory() const { return GetParam(); }
    // A memory file goes by its bare name; a physical one gets the temporary directory in front,
    // so nothing lands in the working directory.
    std::string Name(const std::string& name) const { return InMemory() ? name : PathOf(name); }
    // The returned handler still has the file open. A test that wants the file free for others has
    // to close it first.
    std::unique_ptr<TFileHandler> Created(const std::string& name, const std::string& text) {
        auto handler = MakeHandler(Name(name), InMemory());
        handler->CreateFile();
        WriteText(*handler, text);
        return handler;
    }
};

INSTANTIATE_TEST_SUITE_P(MemoryAndPhysical, FileKinds, ::testing::Bool(),
                         [](const auto& kind) { return kind.param ? "Memory" : "Physical"; });

TEST_P(FileKinds, HandlersShareOnePooledFileAndExclusiveUseExcludes) {
    // The handler is a temporary that ends with this statement, so the text has to survive in the
    // file itself, in memory as well as on disk.
    Created("T.DAT", "abc")->CloseFile();
    auto first = MakeHandler(Name("T.DAT"), InMemory());
    auto second = MakeHandler(" " + Name("t.dat") + " ", InMemory());  // trimmed, any case
    first->OpenFile();
    second->OpenFile();
    EXPECT_EQ(first->GetFile(), second->GetFile());
    // The two handlers share the file object but hold separate handles, and the handle count
    // decides whether exclusive use can be granted.
    EXPECT_NE(first->GetHandle(), second->GetHandle());
    EXPECT_EQ(first->GetFile()->GetHandleCount(), 2);

    auto exclusive = MakeHandler(Name("T.DAT"), InMemory(), true);
    // One shared handle is enough to refuse exclusive use. The refused handler stays closed and
    // can try again, as it does below once both others are closed.
    EXPECT_EQ(EngineErrorOf([&] { exclusive->OpenFile(); }), ec::kAccessDenied);
    EXPECT_FALSE(exclusive->GetIsOpen());
    // Creating over a file in use is refused too; otherwise "abc" would be gone for the read at
    // the end.
    EXPECT_EQ(EngineErrorOf([&] { MakeHandler(Name("T.DAT"), InMemory())->CreateFile(); }),
              ec::kAccessDenied);
    first->CloseFile();
    second->CloseFile();

    exclusive->OpenFile();
    EXPECT_EQ(EngineErrorOf([&] { first->OpenFile(); }), ec::kAccessDenied);
    exclusive->CloseFile();
    // The comma expression opens the file first and then hands the same handler to ReadAll.
    EXPECT_EQ(ReadAll((first->OpenFile(), *first)), "abc");
}

TEST_P(FileKinds, MissingAndNamelessFilesAreInvalidPaths) {
    EXPECT_EQ(EngineErrorOf([&] { MakeHandler(Name("NONE.DAT"), InMemory())->OpenFile(); }),
              ec::kInvalidPath);
    // None of these has anything before the extension. In the physical run the directory stands in
    // front, and it must not count as a file name.
    for (const char* nameless : {".DAT", "  .DAT", ""})
        EXPECT_EQ(EngineErrorOf([&] { MakeHandler(Name(nameless), InMemory())->CreateFile(); }),
                  ec::kInvalidPath)
            << "'" << nameless << "'";
}

TEST_P(FileKinds, ShortReadsRaiseUnlessAllowedAndNameTheFile) {
    auto handler = Created("R.DAT", "0123456789");
    char buffer[16] = {};
    handler->Seek(6, kFromBeginning);
    // Four of the ten bytes lie beyond position 6. With true as the third argument the short count
    // is returned, and a read at the end of the file gives 0.
    EXPECT_EQ(handler->Read(buffer, 10, true), 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(handler->Read(buffer, 10, true), 0);

    handler->Seek(6, kFromBeginning);
    try {
        handler->Read(buffer, 10);
        FAIL() << "a short read must raise";
    } catch (const EVELDOREngineError& error) {
        EXPECT_EQ(error.Code(), ec::kReadError);
        // The table name in the message is the name the handler was given, which for a physical
        // file is the full path.
        EXPECT_EQ(error.GetError(0).message, "Error reading from table '" + Name("R.DAT") + "'");
    }
}

TEST_P(FileKinds, WritingNothingCutsTheFileAtThePosition) {
    auto handler = Created("C.DAT", "0123456789");
    // Three back from the end of ten bytes is position 7, so the empty write leaves 7 bytes; the
    // next one, at position 2, leaves "01".
    handler->Seek(-3, kFromEnd);
    handler->Write(nullptr, 0);
    EXPECT_EQ(handler->GetSize(), 7);
    handler->Seek(2, kFromBeginning);
    handler->Write(nullptr, 0);
    EXPECT_EQ(ReadAll(*handler), "01");
    // Growing again past a cut shows zeros, not the old bytes.
    handler->Seek(6, kFromBeginning);
    WriteText(*handler, "x");
    // The length is given because the constructor would otherwise stop at the first zero byte. Two
    // old bytes, four zeros for positions 2 to 5 and the x at 6 make 7.
    EXPECT_EQ(ReadAll(*handler), std::string("01\0\0\0\0x", 7));
    // Positions stay inside 0 .. 2^31 - 1.
    EXPECT_EQ(handler->Seek(-1, kFromBeginning), -1);
    // A refused seek returns -1 and leaves the position alone, here at the end of the 7 bytes.
    EXPECT_EQ(handler->GetPos(), 7);
    if (!InMemory()) {
        handler->CloseFile();
        // The size is asked of the file system after closing, independently of what the handler
        // reports.
        EXPECT_EQ(fs::file_size(PathOf("C.DAT")), 7u);
    }
}

TEST_P(FileKinds, LocksExcludeEveryOtherLockOfTheProcess) {
    auto first = Created("L.DAT", "x");
    auto second = MakeHandler(Name("L.DAT"), InMemory());
    first->CloseFile();
    first->OpenFile();
    second->OpenFile();

    EXPECT_TRUE(first->LockRegion(100, 10, true));
    EXPECT_FALSE(first->LockRegion(100, 10, true)) << "the same handle locks a range only once";
    // Bytes 100 to 109 are held. 109+1 meets the last of them and 90+11 the first, while 90+10
    // ends at 99 and 110+1 starts just behind, so those two are granted.
    EXPECT_FALSE(second->LockRegion(109, 1, true));
    EXPECT_FALSE(second->LockRegion(90, 11, true));
    EXPECT_TRUE(second->LockRegion(90, 10, true));
    EXPECT_TRUE(second->LockRegion(110, 1, true));
    // Only the exact range unlocks.
    EXPECT_FALSE(first->LockRegion(100, 5, false));
    // The refused partial unlock must not have split or shortened the lock, so byte 105 is still
    // taken.
    EXPECT_FALSE(second->LockRegion(105, 1, true));
    EXPECT_TRUE(second->LockRegion(100, 10, false));  // any handle of the process may release
    // Releasing a range that is no longer held returns false and does not raise.
    EXPECT_FALSE(second->LockRegion(100, 10, false));
    EXPECT_TRUE(first->LockRegion(0x7FFFFFFF, 1, true));
    EXPECT_FALSE(first->LockRegion(0x7FFFFFFF, 2, true)) << "ranges end below 2^31";

    // Locks go with the last handle of the file.
    first->CloseFile();
    second->CloseFile();
    // The second handler locked 90+10 and never released it. Without an open file LockRegion
    // merely returns false; that the same range is granted after reopening shows that closing
    // dropped the lock.
    EXPECT_FALSE(first->LockRegion(90, 10, true)) << "no file held";
    first->OpenFile();
    EXPECT_TRUE(first->LockRegion(90, 10, true));
}

// Among many locks a range meets only the neighbours it overlaps, and a run
// of one-byte locks goes in one call only when every byte of it is held.
TEST_P(FileKinds, RangesMeetOnlyTheLocksTheyOverlapAndByteRunsGoWhole) {
    auto file = Created("R.DAT", "x");
    // This makes 200 locks with five free bytes after each: 1000 to 1004 held, 1005 to 1009 free,
    // 1010 to 1014 held, up to 2990 to 2994.
    for (std::int32_t start = 1000; start < 3000; start += 10)
        ASSERT_TRUE(file->LockRegion(start, 5, true));  // start .. start + 4
    struct Range {
        std::int32_t offset, length;
        bool free;
    };
    // The rows come in near misses: 995+5 ends at 999 and is free, 995+6 reaches 1000; 1005+5
    // fills a gap exactly, 1005+6 touches 1010. The last row spans bytes 1 to 2^31 - 2 and so runs
    // across all the locks.
    for (const Range r : {Range{995, 5, true}, {995, 6, false}, {1004, 1, false}, {1005, 5, true},
                          {1005, 6, false}, {0, 1000, true}, {0, 1001, false}, {2994, 1, false},
                          {2995, 100, true}, {1, 0x7FFFFFFE, false}}) {
        SCOPED_TRACE(std::to_string(r.offset) + "+" + std::to_string(r.length));
        EXPECT_EQ(file->LockRegion(r.offset, r.length, true), r.free);
        // A granted range is released at once, or it would spoil later rows: 995+5 would block
        // 0+1000.
        if (r.free) {
            EXPECT_TRUE(file->LockRegion(r.offset, r.length, false));
        }
    }

    // Ten separate locks of one byte each, 5000 to 5009, in contrast to the five-byte locks above.
    for (std::int32_t byte = 5000; byte < 5010; ++byte) ASSERT_TRUE(file->LockRegion(byte, 1, true));
    EXPECT_FALSE(file->UnlockBytes(5000, 11)) << "5010 is not held";
    EXPECT_FALSE(file->UnlockBytes(1000, 5)) << "one five-byte lock is no run of bytes";
    // An empty run is refused; it does not count as a run whose every byte is held.
    EXPECT_FALSE(file->UnlockBytes(5000, 0));
    EXPECT_FALSE(file->LockRegion(5009, 1, true)) << "a refused run releases nothing";
    // 5002 to 5009 go together and can then be taken again as one lock of eight bytes. Bytes 5000
    // and 5001 keep their own locks until the last call.
    EXPECT_TRUE(file->UnlockBytes(5002, 8));
    EXPECT_TRUE(file->LockRegion(5002, 8, true));
    EXPECT_FALSE(file->LockRegion(5001, 1, true));
    EXPECT_TRUE(file->UnlockBytes(5000, 2));
}

TEST_P(FileKinds, TemporaryNamesSkipTakenNames) {
    // Temporary names start with the first five characters of the thread id, so the expected names
    // are worked out at run time.
    const std::string stem = std::to_string(veldor::platform::CurrentThreadId()).substr(0, 5);
    const std::string directory = InMemory() ? "" : dir_.Path().string();
    const std::string prefix = AddBS(directory) + stem;
    EXPECT_EQ(GetTempFileName(directory, ".TMP", InMemory()), prefix + "0.TMP");
    // Names taken in the pool or (for physical files) on disk are skipped.
    Created(stem + "0.TMP", "")->CloseFile();
    Created(stem + "1.TMP", "")->CloseFile();
    // This name is taken on disk alone. The memory run does not see it and settles on 2, while the
    // physical run has to go on to 3.
    std::ofstream(PathOf(stem + "2.TMP")) << "";
    const std::string expected = prefix + (InMemory() ? "2.TMP" : "3.TMP");
    EXPECT_EQ(GetTempFileName(directory, ".TMP", InMemory()), expected);
    // A physical name is reserved on disk at once, so no other process gets it.
    EXPECT_EQ(FileNameExists(expected, InMemory()), !InMemory());
}

TEST_P(FileKinds, RenameAndDeleteRefuseOpenFiles) {
    auto handler = Created("A.DAT", "content");
    auto other = MakeHandler(Name("A.DAT"), InMemory());
    // The handler asked to rename is not open itself; the refusal comes from the other handler's
    // use of the same file.
    EXPECT_EQ(EngineErrorOf([&] { other->RenameFile(Name("B.DAT")); }), ec::kAccessDenied);
    EXPECT_EQ(EngineErrorOf([&] { other->DeleteFile(); }), ec::kAccessDenied);
    handler->CloseFile();

    other->RenameFile(Name("B.DAT"));
    // The handler takes on the new name, so the OpenFile below reaches the renamed file without a
    // new handler.
    EXPECT_EQ(other->GetFileName(), Name("B.DAT"));
    EXPECT_FALSE(FileNameExists(Name("A.DAT"), InMemory()));
    other->OpenFile();
    EXPECT_EQ(ReadAll(*other), "content");
    other->CloseFile();
    other->DeleteFile();
    EXPECT_FALSE(other->Exists());
    EXPECT_EQ(EngineErrorOf([&] { other->DeleteFile(); }), ec::kInvalidPath);
}

TEST_P(FileKinds, CopiesCarryEveryByte) {
    // Three full chunks and 17 more bytes make the copy end on a partial chunk.
    std::string content(3 * kCopyChunkSize + 17, '\0');
    // The values repeat every 251 bytes, so unless the chunk size is a multiple of that, a chunk
    // written twice or in the wrong order changes the content.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
    auto source = Created("S.DAT", content);
    source->CopyFile(Name("D.DAT"));
    auto copy = MakeHandler(Name("D.DAT"), InMemory());
    copy->OpenFile();
    EXPECT_EQ(ReadAll(*copy), content);
    // Copying back from a shorter file leaves exactly that file's bytes.
    auto small = Created("SMALL.DAT", "short");
    small->CloseFile();
    // The target still holds three chunks and 17 bytes when 5 bytes are copied over it, so the
    // rest must be cut off or old bytes would follow "short".
    copy->CopyFromFile(Name("SMALL.DAT"));
    EXPECT_EQ(ReadAll(*copy), "short");
    // A copy onto an open file is refused.
    EXPECT_EQ(EngineErrorOf([&] { source->CopyFile(Name("D.DAT")); }), ec::kAccessDenied);
}

TEST_F(FileLayer, MemoryFilesKeepTheirBytesUntilDeletedUnlessTemporary) {
    auto handler = MakeHandler("MEM.DAT", true);
    handler->CreateFile();
    WriteText(*handler, "kept");
    handler->CloseFile();
    handler->OpenFile();
    EXPECT_EQ(ReadAll(*handler), "kept");
    handler->CloseFile();

    // The last argument marks the file as temporary: closing it also removes it, and a later open
    // finds no such file.
    auto temporary = MakeHandler("TMP.DAT", true, false, true);
    temporary->CreateFile();
    WriteText(*temporary, "gone");
    temporary->CloseFile();
    EXPECT_FALSE(temporary->Exists());
    EXPECT_EQ(EngineErrorOf([&] { temporary->OpenFile(); }), ec::kInvalidPath);
    // Memory and physical files of one name are different files.
    EXPECT_FALSE(FileNameExists("MEM.DAT", false));
}

// A source that never hands out more than a few bytes per read, as a network
// file system may.
class TrickleFile : public TMemoryFile {
public:
    TrickleFile() : TMemoryFile("TRICKLE") {}
    // At 1000 bytes a read, copying the 150000 bytes below takes at least 150 reads. A copy that
    // took a short read for the end of the file would stop after the first.
    std::int32_t Read(std::int32_t id, void* buffer, std::int32_t count) override {
        return TMemoryFile::Read(id, buffer, std::min(count, 1000));
    }
};

TEST_F(FileLayer, CopyGoesOnAfterShortReads) {
    TrickleFile source;
    const std::int32_t id = source.CreateNew();
    const std::string content(150000, 'q');
    source.Write(id, content.data(), static_cast<std::int32_t>(content.size()));
    for (bool inMemory : {true, false}) {
        const std::string target = inMemory ? "COPY.DAT" : PathOf("COPY.DAT");
        // The source is passed as an object with its handle id, not looked up by name. Both rounds
        // use the same id with no seek between them, so the copy has to start from the beginning
        // by itself.
        ASSERT_EQ(GetFileList().CopyFile(&source, id, inMemory, target), 0);
        auto copy = MakeHandler(target, inMemory);
        copy->OpenFile();
        EXPECT_EQ(copy->GetSize(), 150000) << (inMemory ? "memory" : "physical");
    }
}

TEST_F(FileLayer, ExistingNamesResolveIgnoringCase) {
    std::ofstream(PathOf("CUSTOMER.DAT")) << "rows";
    std::ofstream(PathOf("notes.txt")) << "";
    // A directory whose name fits the pattern must not turn up in the listing.
    fs::create_directory(PathOf("SUB.DAT"));
    auto handler = MakeHandler(PathOf("customer.dat"), false);
    EXPECT_TRUE(handler->Exists());
    handler->OpenFile();
    EXPECT_EQ(ReadAll(*handler), "rows");

    std::vector<std::string> names;
    ListFiles(names, PathOf("*.dat"), false);
    EXPECT_EQ(names, std::vector<std::string>{"CUSTOMER.DAT"});
    // The vector still holds CUSTOMER.DAT from the call before, so finding it empty shows that
    // ListFiles replaces the content and does not append.
    ListFiles(names, "*", true);
    EXPECT_TRUE(names.empty());
}

TEST_F(FileLayer, NamesThatDifferInCaseAreOneFileOnlyWhereTheDiskSaysSo) {
    // The test needs a file system that tells letter case apart; elsewhere the second stream would
    // overwrite the first file.
    std::ofstream(PathOf("a.DAT")) << "lower";
    std::ofstream(PathOf("A.DAT")) << "upper";
    auto lower = MakeHandler(PathOf("a.DAT"), false);
    auto upper = MakeHandler(PathOf("A.DAT"), false);
    lower->OpenFile();
    upper->OpenFile();
    EXPECT_NE(lower->GetFile(), upper->GetFile());
    EXPECT_EQ(ReadAll(*lower), "lower");
    EXPECT_EQ(ReadAll(*upper), "upper");
    upper->CloseFile();
    EXPECT_NO_THROW(MakeHandler(PathOf("A.DAT"), false, true)->OpenFile())
        << "exclusive use of one leaves the other alone";

    // A name missing in its own case reaches the file the disk resolves it to.
    std::ofstream(PathOf("ONLY.DAT")) << "only";
    auto exact = MakeHandler(PathOf("ONLY.DAT"), false);
    auto folded = MakeHandler(PathOf("only.dat"), false);
    exact->OpenFile();
    folded->OpenFile();
    // Exclusive use is judged per pooled file, so two objects for one file on disk would not
    // notice each other's handles.
    EXPECT_EQ(exact->GetFile(), folded->GetFile());
}

// Asked for by the handler (the tool asks for it): no write reaches the file,
// whoever runs the test, and no writer of this process shares the descriptor.
TEST_F(FileLayer, AReadOnlyOpenNeverWrites) {
    std::ofstream(PathOf("R.DAT")) << "fixed";
    auto reader = MakeHandler(PathOf("R.DAT"), false);
    reader->SetReadOnly(true);
    reader->OpenFile();
    EXPECT_TRUE(reader->GetFile()->GetReadOnly());
    // The two flags differ: GetReadOnly tells how this open was made, GetFileIsReadOnly whether
    // the file itself forbids writing.
    EXPECT_FALSE(reader->GetFileIsReadOnly()) << "the file itself may be written";
    EXPECT_EQ(EngineErrorOf([&] { WriteText(*reader, "x"); }), ec::kWriteError);
    EXPECT_EQ(EngineErrorOf([&] { MakeHandler(PathOf("R.DAT"), false)->OpenFile(); }),
              ec::kAccessDenied);
    auto second = MakeHandler(PathOf("R.DAT"), false);
    second->SetReadOnly(true);
    EXPECT_NO_THROW(second->OpenFile());
    // Both readers have to close before a writer gets in, because the first open sets the mode for
    // those that join it.
    reader->CloseFile();
    second->CloseFile();

    auto writer = MakeHandler(PathOf("R.DAT"), false);
    writer->OpenFile();
    EXPECT_FALSE(writer->GetFile()->GetReadOnly()) << "asked for at each first open";
    WriteText(*writer, "F");
    // One byte written at the start replaces the "f" and leaves the other four as they were.
    EXPECT_EQ(ReadAll(*writer), "Fixed");
}

TEST_F(FileLayer, ReadOnlyFilesAreReportedAndRefuseWrites) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    std::ofstream(PathOf("RO.DAT")) << "fixed";
    fs::permissions(PathOf("RO.DAT"), fs::perms::owner_read);
    auto handler = MakeHandler(PathOf("RO.DAT"), false);
    // Read-only access was not asked for, yet the open succeeds on a file without write
    // permission; the refusal comes with the first write.
    handler->OpenFile();
    EXPECT_TRUE(handler->GetFileIsReadOnly());
    EXPECT_EQ(EngineErrorOf([&] { WriteText(*handler, "x"); }), ec::kWriteError);
    EXPECT_EQ(ReadAll(*handler), "fixed");
}

TEST_F(FileLayer, OperatingSystemErrorsMapToEngineCodes) {
    // Several system errors fold into one engine code: missing permission, a read-only file system
    // and a busy device all give 11013, and errors with no closer match, such as io_error, give
    // 11047.
    const std::pair<std::errc, std::uint16_t> cases[] = {
        {std::errc::no_such_file_or_directory, 11010},
        {std::errc::not_a_directory, 11010},
        {std::errc::too_many_files_open, 11012},
        {std::errc::too_many_files_open_in_system, 11012},
        {std::errc::permission_denied, 11013},
        {std::errc::operation_not_permitted, 11013},
        {std::errc::read_only_file_system, 11013},
        {std::errc::device_or_resource_busy, 11013},
        {std::errc::bad_file_descriptor, 11014},
        {std::errc::not_enough_memory, 11016},
        {std::errc::no_such_device, 11023},
        {std::errc::no_such_device_or_address, 11023},
        {std::errc::cross_device_link, 11025},
        {std::errc::io_error, 11047},
        {std::errc::file_exists, 11047},
    };
    for (const auto& [error, code] : cases)
        EXPECT_EQ(NativeErrorToEngineCode(std::make_error_code(error)), code)
            << std::make_error_code(error).message();
}

TEST_F(FileLayer, RenameAcrossFileSystemsCopiesTheFile) {
    std::error_code ignored;
    const fs::path shm = "/dev/shm";
    // Equal capacities are taken to mean that both paths lie on one file system, in which case the
    // rename would not cross anything and the test is skipped.
    if (!fs::is_directory(shm) || access(shm.c_str(), W_OK) != 0 ||
        fs::space(shm).capacity == fs::space(dir_.Path()).capacity)
        GTEST_SKIP() << "no second file system to rename across";
    // The file lies outside the temporary directory, so the process id in its name keeps parallel
    // runs apart.
    const fs::path source = shm / ("veldor-rename-" + std::to_string(getpid()));
    std::ofstream(source) << "moved";
    // The returned error converts to false on success. A plain system rename cannot cross file
    // systems, so success here means the bytes were copied and the source removed.
    ASSERT_FALSE(veldor::platform::RenameFile(source.string(), PathOf("MOVED.DAT")));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(veldor::test::ReadFile(PathOf("MOVED.DAT")), "moved");
    // This matters only if the source was left behind; removing a file that is already gone is no
    // error.
    fs::remove(source, ignored);
}

TEST_F(FileLayer, RenameNeverReplacesAnExistingFile) {
    std::ofstream(PathOf("OLD.DAT")) << "old";
    std::ofstream(PathOf("TAKEN.DAT")) << "taken";
    // The target is spelled in lower case while the disk has TAKEN.DAT, so the clash must be found
    // regardless of letter case.
    EXPECT_EQ(EngineErrorOf(
                  [&] { MakeHandler(PathOf("OLD.DAT"), false)->RenameFile(PathOf("taken.dat")); }),
              ec::kUnknownOsError);
    EXPECT_EQ(veldor::test::ReadFile(PathOf("TAKEN.DAT")), "taken");
    // A change of letter case alone is a rename, not a clash.
    MakeHandler(PathOf("OLD.DAT"), false)->RenameFile(PathOf("old.dat"));
    EXPECT_EQ(veldor::test::ReadFile(PathOf("old.dat")), "old");
}

TEST(FileLayerLifetime, ThePoolExistsOnlyWhileTheSupportFunctionsRun) {
    EXPECT_EQ(EngineErrorOf([] { GetFileList(); }), ec::kNotInitialized);
    {
        // Scopes nest: the end of the inner one must leave the pool alive, and only the end of the
        // outer one takes it away.
        TSupportFunctionsScope outer;
        { TSupportFunctionsScope inner; }
        EXPECT_NO_THROW(GetFileList());
    }
    EXPECT_EQ(EngineErrorOf([] { GetFileList(); }), ec::kNotInitialized);
}

}  // namespace
