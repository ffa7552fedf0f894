// Writing and reading the XML data packet of 100,000 accounting entries,
// against bare parses of the same document by expat and by pugixml. The
// reader's goals: peak memory growth at most 1.5 times the dataset it leaves
// (peak_vs_dataset) and at most 1.3 times pugixml's parse (time_vs_pugixml).
#include <benchmark/benchmark.h>
#include <expat.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/DBClient.h"
#include "data/DataPacket.h"

namespace {

constexpr int kRows = 100000;

void DefineEntries(TClientDataSet& ds) {
    auto& d = ds.FieldDefs();
    d.Add("TIP_CONT", ftFixedChar, 1);
    d.Add("OBS_ERVA", ftFixedChar, 250);
    d.Add("NRO_DOCU", ftFixedChar, 20);
    d.Add("FEC_PROC", ftDateTime);
    d.Add("COD_CUEN", ftFixedChar, 30);
    d.Add("COD_TREL", ftFixedChar, 30);
    d.Add("CCO_RELA", ftFixedChar, 30);
    d.Add("NAT_TRAN", ftFixedChar, 1);
    d.Add("VAL_TRAN", ftFloat);
    d.Add("DtfNmbEmpleado", ftString, 80);
}

const std::string& Packet() {
    static const std::string xml = [] {
        TClientDataSet ds(nullptr);
        DefineEntries(ds);
        ds.CreateDataSet();
        static const char* const tipos[] = {"N", "P", "A", "S"};
        for (int i = 0; i < kRows; ++i) {
            ds.Append();
            ds.Fields()[0]->SetAsString(tipos[i % 4]);
            ds.Fields()[1]->SetAsString("NÓMINA QUINCENAL DE EMPLEADOS");
            ds.Fields()[2]->SetAsString(std::to_string(10000000 + i));
            ds.Fields()[3]->SetAsDateTime(46022.0 + (i % 31));
            ds.Fields()[4]->SetAsString("51050601" + std::to_string(i % 97));
            if (i % 3) ds.Fields()[5]->SetAsString(std::to_string(79000000 + i * 7));
            ds.Fields()[6]->SetAsString("CC" + std::to_string(100 + i % 40));
            ds.Fields()[7]->SetAsString(i % 2 ? "D" : "C");
            ds.Fields()[8]->SetAsFloat(1234567.89 + i * 0.25);
            ds.Fields()[9]->SetAsString("PEREZ GÓMEZ JUAN CARLOS");
            ds.Post();
        }
        return ds.XMLData();
    }();
    return xml;
}

void BM_ExpatParse(benchmark::State& state) {
    const std::string& xml = Packet();
    for (auto _ : state) {
        long elements = 0;
        XML_Parser p = XML_ParserCreate(nullptr);
        XML_SetUserData(p, &elements);
        XML_SetStartElementHandler(
            p, [](void* d, const XML_Char*, const XML_Char**) { ++*static_cast<long*>(d); });
        if (XML_Parse(p, xml.data(), static_cast<int>(xml.size()), XML_TRUE) != XML_STATUS_OK)
            state.SkipWithError("parse failed");
        XML_ParserFree(p);
        benchmark::DoNotOptimize(elements);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(xml.size()));
}

// pugixml's parse of the document into its tree, from the caller's buffer
// (which it copies) and in place in a buffer of its own.
void BM_PugixmlParse(benchmark::State& state) {
    const std::string& xml = Packet();
    for (auto _ : state) {
        pugi::xml_document doc;
        if (!doc.load_buffer(xml.data(), xml.size())) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(xml.size()));
}

void BM_PugixmlParseInPlace(benchmark::State& state) {
    const std::string& xml = Packet();
    std::string copy;
    for (auto _ : state) {
        state.PauseTiming();
        copy = xml;
        state.ResumeTiming();
        pugi::xml_document doc;
        if (!doc.load_buffer_inplace(copy.data(), copy.size())) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(xml.size()));
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when absent.
double StatusKb(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    double kb = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0 && line[n] == ':') kb = std::atof(line + n + 1);
    std::fclose(f);
    return kb;
}

// How far the resident memory rises over one read of the packet: the peak
// since the kernel's high-water mark was reset, less what was resident before.
double PeakGrowthMb(const std::string& xml) {
    malloc_trim(0);
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return -1;
    std::fputs("5", f);
    std::fclose(f);
    const double before = StatusKb("VmRSS");
    {
        TClientDataSet ds(nullptr);
        ds.SetXMLData(xml);
    }
    return (StatusKb("VmHWM") - before) / 1024;
}

// Milliseconds of one call, the median of Runs.
template <class F>
double MedianMs(int runs, F&& f) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    std::nth_element(ms.begin(), ms.begin() + runs / 2, ms.end());
    return ms[static_cast<size_t>(runs / 2)];
}

// The reader against its goals: the peak growth against the dataset it
// leaves, and its time against pugixml's parse of the same bytes into its
// tree (both the median of the same number of runs, interleaved).
void BM_ReadPacket(benchmark::State& state) {
    const std::string& xml = Packet();
    const double peak = PeakGrowthMb(xml);
    state.counters["peak_MB"] = peak;
    double heldBytes = 0;
    for (auto _ : state) {
        size_t before = mallinfo2().uordblks;
        TClientDataSet ds(nullptr);
        ds.SetXMLData(xml);
        heldBytes = static_cast<double>(mallinfo2().uordblks - before);
        if (ds.RecordCount() != kRows) state.SkipWithError("wrong record count");
    }
    std::vector<double> reader, pugixml;
    for (int round = 0; round < 5; ++round) {
        reader.push_back(MedianMs(3, [&] {
            TClientDataSet ds(nullptr);
            ds.SetXMLData(xml);
        }));
        pugixml.push_back(MedianMs(3, [&] {
            pugi::xml_document doc;
            benchmark::DoNotOptimize(doc.load_buffer(xml.data(), xml.size()));
        }));
    }
    std::sort(reader.begin(), reader.end());
    std::sort(pugixml.begin(), pugixml.end());
    // Heap that the loaded dataset keeps.
    const double dataset = heldBytes / (1024 * 1024);
    state.counters["dataset_MB"] = dataset;
    state.counters["packet_MB"] = static_cast<double>(xml.size()) / (1024 * 1024);
    state.counters["peak_vs_dataset"] = peak / dataset;
    state.counters["read_ms"] = reader[2];
    state.counters["pugixml_ms"] = pugixml[2];
    state.counters["time_vs_pugixml"] = reader[2] / pugixml[2];
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(xml.size()));
}

void BM_WritePacket(benchmark::State& state) {
    TClientDataSet ds(nullptr);
    ds.SetXMLData(Packet());
    size_t bytes = 0;
    for (auto _ : state) {
        std::string xml = ds.XMLData();
        bytes = xml.size();
        benchmark::DoNotOptimize(xml.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// The small packet of a lookup, read over and over into the same store: on
// its own (0) and by a reader that keeps the start of the last one (1).
void BM_ReadLookupPacket(benchmark::State& state) {
    const std::string xml =
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"COD_EMPL\" fieldtype=\"r8\"/><FIELD attrname=\"NOM_EMPL\" "
        "fieldtype=\"string\" WIDTH=\"40\"/><FIELD attrname=\"APE_EMPL\" fieldtype=\"string\" "
        "WIDTH=\"40\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW COD_EMPL=\"230001001\" "
        "NOM_EMPL=\"María\" APE_EMPL=\"Gómez Muñoz\"/></ROWDATA></DATAPACKET>";
    TRecordStore store;
    TPacketPrefix last;
    for (auto _ : state) {
        TFieldDefs defs;
        store.Empty();
        if (state.range(0)) ReadDataPacket(xml, defs, store, last);
        else ReadDataPacket(xml, defs, store);
        benchmark::DoNotOptimize(store.Columns.data());
    }
}

BENCHMARK(BM_ExpatParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlParseInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPacket)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePacket)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLookupPacket)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
