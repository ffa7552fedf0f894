#pragma once
// Components with owners, string lists, INI files and threads.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <mutex>
#include <thread>
#include <vector>

#include "rtl/Exceptions.h"
#include "rtl/Text.h"

// A component is freed by its owner; freeing a component removes it from its
// owner first. Objects without an owner are held by whoever made them.
class TComponent {
public:
    explicit TComponent(TComponent* AOwner);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }
    const std::string& Name() const { return FName; }
    // Raises EComponentError ("A component named <name> already exists") when a
    // sibling of the same owner has that name (compared without regard to case).
    virtual void SetName(const std::string& NewName);
    intptr_t Tag() const { return FTag; }
    void SetTag(intptr_t Value) { FTag = Value; }

    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int Index) const;
    // The owned component with that name (without regard to case), or nullptr.
    TComponent* FindComponent(std::string_view AName) const;
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);
    virtual std::string ClassName() const { return "TComponent"; }

    // Frees the component through its owner's rules (delete this).
    void Free() { delete this; }

protected:
    enum class TOperation { opInsert, opRemove };
    // Told when a component owned by this one is inserted or removed.
    virtual void Notification(TComponent* AComponent, TOperation Operation) {}

private:
    TComponent* FOwner = nullptr;
    std::string FName;
    intptr_t FTag = 0;
    std::vector<TComponent*> FComponents;
};

QUILLON_EXCEPTION_CLASS(EComponentError, Exception);

// A component made with its owner and its name, as a form's designer makes
// them. The owner frees it.
template <typename T, typename TOwner>
T* NewComponent(TOwner* AOwner, const std::string& AName) {
    T* c = new T(AOwner);
    c->SetName(AName);
    return c;
}

// A non-visual container of components (data sets, connections, reports).
class TDataModule : public TComponent {
public:
    explicit TDataModule(TComponent* AOwner) : TComponent(AOwner) {}
    ~TDataModule() override;
    std::string ClassName() const override { return "TDataModule"; }
};

// Raises EListError "List index out of bounds (<Index>)", the lists' one text.
[[noreturn]] void ListIndexError(int Index);

// Frees an object and sets the pointer to nullptr.
template <typename T>
void FreeAndNil(T*& p) {
    T* q = p;
    p = nullptr;
    delete q;
}

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// An ordered list of strings with delimited text and name=value access.
class TStringList {
public:
    TStringList() = default;
    virtual ~TStringList();

    int Count() const { return static_cast<int>(FItems.size()); }
    // Raise EListError "List index out of bounds (<i>)".
    const std::string& operator[](int Index) const;
    const std::string& Strings(int Index) const { return (*this)[Index]; }
    void SetStrings(int Index, const std::string& S);
    int Add(const std::string& S);
    void Insert(int Index, const std::string& S);
    void Delete(int Index);
    void Clear();
    // Exact match unless CaseSensitive is false (then a..z folded).
    int IndexOf(std::string_view S) const;
    void AddStrings(const TStringList& Other);

    // Lines joined, each followed by CR LF; setting splits at CR LF, CR or LF.
    std::string Text() const;
    void SetText(std::string_view S);
    // Delimited text with quoted fields. With StrictDelimiter only the delimiter
    // separates; otherwise blanks separate too. Fields holding the delimiter,
    // blanks or quotes are quoted on output.
    std::string DelimitedText() const;
    void SetDelimitedText(std::string_view S);
    std::string CommaText() const;
    void SetCommaText(std::string_view S);

    // name=value lines.
    std::string Names(int Index) const;
    std::string ValueFromIndex(int Index) const;
    std::string Values(std::string_view Name) const;
    void SetValues(std::string_view Name, const std::string& Value);
    int IndexOfName(std::string_view Name) const;

    // Raises EListError "Operation not allowed on sorted list" on a sorted list's
    // Insert or SetStrings, "String list does not allow duplicates" on a
    // duplicate Add with dupError.
    void Sort();
    // Default reads a byte-order mark (UTF-8, UTF-16) and otherwise the ANSI
    // code page; the encoding found is kept for a later SaveToFile with Default.
    // Raise EFOpenError / EFCreateError.
    void LoadFromFile(const std::string& FileName, TTextEncoding Encoding = TTextEncoding::Default);
    // Default writes the encoding found by LoadFromFile, else the ANSI code page;
    // UTF8 writes the byte-order mark first.
    void SaveToFile(const std::string& FileName,
                    TTextEncoding Encoding = TTextEncoding::Default) const;

    std::vector<std::string>::const_iterator begin() const { return FItems.begin(); }
    std::vector<std::string>::const_iterator end() const { return FItems.end(); }

    char Delimiter = ',';
    char QuoteChar = '"';
    char NameValueSeparator = '=';
    bool StrictDelimiter = false;
    bool CaseSensitive = false;
    bool Sorted = false;
    TDuplicates Duplicates = TDuplicates::dupIgnore;

private:
    int CompareStrings(std::string_view a, std::string_view b) const;
    std::vector<std::string> FItems;
    TTextEncoding FEncoding = TTextEncoding::Default;
};

QUILLON_EXCEPTION_CLASS(EIniFileException, Exception);

// An INI file: sections and keys compared without regard to case. Every write
// goes to disk at once and keeps the other sections and keys as they were.
// The file is in the ANSI code page, or in UTF-8 when it begins with the
// UTF-8 byte-order mark (kept on writing); a missing file reads as empty. Values are
// read without surrounding blanks and without one pair of enclosing quotes.
// A write raises EIniFileException "Unable to write to <file>" when the file
// cannot be written (its folder is not created).
class TIniFile {
public:
    explicit TIniFile(std::string FileName);
    const std::string& FileName() const { return FFileName; }

    std::string ReadString(std::string_view Section, std::string_view Ident,
                           const std::string& Default) const;
    int32_t ReadInteger(std::string_view Section, std::string_view Ident, int32_t Default) const;
    bool ReadBool(std::string_view Section, std::string_view Ident, bool Default) const;
    void WriteString(std::string_view Section, std::string_view Ident, const std::string& Value);
    void WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value);
    void WriteBool(std::string_view Section, std::string_view Ident, bool Value);
    bool SectionExists(std::string_view Section) const;
    bool ValueExists(std::string_view Section, std::string_view Ident) const;
    void ReadSection(std::string_view Section, TStringList& Strings) const;
    void ReadSections(TStringList& Strings) const;
    void ReadSectionValues(std::string_view Section, TStringList& Strings) const;
    void EraseSection(std::string_view Section);
    void DeleteKey(std::string_view Section, std::string_view Ident);

private:
    std::string FFileName;
};

enum class TThreadPriority {
    tpIdle,
    tpLowest,
    tpLower,
    tpNormal,
    tpHigher,
    tpHighest,
    tpTimeCritical
};

QUILLON_EXCEPTION_CLASS(EThread, Exception);

// A thread with the platform's life cycle: Execute runs on the new thread,
// Finished is set with release ordering as the last action and read with
// acquire ordering. A base constructor cannot run the derived Execute, so a
// thread always begins with Start (CreateSuspended is kept for the callers'
// sake). A class that derives from TThread waits for its thread (WaitFor) in
// its own destructor before its fields go.
class TThread {
public:
    explicit TThread(bool CreateSuspended);
    // Terminates and waits for a started thread.
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Raises EThread "Cannot call Start on a running or suspended thread" the second time.
    void Start();
    void Terminate() { FTerminated.store(true, std::memory_order_release); }
    bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }
    bool Finished() const { return FFinished.load(std::memory_order_acquire); }
    bool Started() const { return FStarted; }
    // Waits for Execute to end; returns ReturnValue. A thread never started
    // returns at once.
    int WaitFor();
    // The system's thread id, known once Start has returned; 0 before.
    uint64_t ThreadID() const;
    // A priority request is recorded and applied as far as the system allows.
    TThreadPriority Priority() const { return FPriority; }
    void SetPriority(TThreadPriority Value);
    int ReturnValue = 0;
    // The exception that ended Execute, if any (its message; empty otherwise).
    const std::string& FatalException() const { return FFatalException; }

protected:
    virtual void Execute() = 0;

private:
    void Run();
    void ApplyPriority();
    std::thread FThread;
    std::atomic<int> FNativeId{0};
    std::mutex FJoinLock;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    bool FStarted = false;
    TThreadPriority FPriority = TThreadPriority::tpNormal;
    std::string FFatalException;
};

// The per-thread COM apartment: CoInitialize and CoUninitialize must pair.
inline constexpr long S_OK = 0;
inline constexpr long S_FALSE = 1;
long CoInitialize(void* Reserved);
void CoUninitialize();
// How many CoInitialize calls the current thread has not yet released.
int ApartmentCount();
