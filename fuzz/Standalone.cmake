# The reader fuzz targets run under a plain driver with the normal compiler:
# every seed and deterministic mutations of it, one CTest test per reader.
set(QUOREL_REAL_DATA ${PROJECT_SOURCE_DIR}/tests/data/real)

# One program, quorel_fuzzdrive, runs every reader: its first argument names
# the reader. The driver, FuzzReader.cpp and the shared targets are compiled
# once; each reader adds only its statement to a generated table
# (quorel_fuzz_drive_program at the end of this file).
add_library(quorel_fuzzdrive_support STATIC ${PROJECT_SOURCE_DIR}/fuzz/FuzzImageFromFile.cpp
            ${PROJECT_SOURCE_DIR}/fuzz/FuzzHDFDatasets.cpp ${PROJECT_SOURCE_DIR}/fuzz/FuzzMRCOpeners.cpp)
target_compile_definitions(quorel_fuzzdrive_support PUBLIC QUOREL_FUZZ_IMAGES)
target_link_libraries(quorel_fuzzdrive_support PUBLIC quorel_fileformats)
target_include_directories(quorel_fuzzdrive_support PUBLIC ${PROJECT_SOURCE_DIR})
set_target_properties(quorel_fuzzdrive_support PROPERTIES AUTOMOC OFF)

# quorel_fuzz_driver(<name> <suffix> <statement> <suffixes> <seeds>
#                    [SETUP <statement>] [LIBS <target>] [SEEDS <folder or file>...])
# A test fuzzdrive_<name> feeding <statement> (on `path`, with `out` and
# `error`) every seed of <suffixes> and its mutations. SETUP runs once before
# the first input; LIBS is the library the statement needs beyond the shared
# targets; SEEDS are further seeds.
set_property(GLOBAL PROPERTY QUOREL_FUZZ_DRIVE_TABLE "")
set_property(GLOBAL PROPERTY QUOREL_FUZZ_DRIVE_FUNCTIONS "")
set_property(GLOBAL PROPERTY QUOREL_FUZZ_DRIVE_LIBS "")
function(quorel_fuzz_driver name suffix call suffixes seeds)
  cmake_parse_arguments(F "" "SETUP;LIBS" "SEEDS" ${ARGN})
  set(setup nullptr)
  set(functions "void FuzzRead_${name}(const QString& path, TImageFileData& out, QString& error)\n{\n    (void)out;\n    (void)error;\n    ${call};\n}\n")
  if(F_SETUP)
    string(APPEND functions "void FuzzSetUp_${name}()\n{\n    ${F_SETUP};\n}\n")
    set(setup "&FuzzSetUp_${name}")
  endif()
  set_property(GLOBAL APPEND_STRING PROPERTY QUOREL_FUZZ_DRIVE_FUNCTIONS "${functions}")
  set_property(GLOBAL APPEND_STRING PROPERTY QUOREL_FUZZ_DRIVE_TABLE
               "    {\"${name}\", \"${suffix}\", ${setup}, &FuzzRead_${name}},\n")
  if(F_LIBS)
    set_property(GLOBAL APPEND PROPERTY QUOREL_FUZZ_DRIVE_LIBS ${F_LIBS})
  endif()
  add_test(NAME fuzzdrive_${name}
           COMMAND quorel_fuzzdrive ${name} ${suffixes} 300 2500 ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name} ${seeds} ${F_SEEDS})
  set_tests_properties(fuzzdrive_${name} PROPERTIES TIMEOUT 60 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# The program, after every reader is declared.
function(quorel_fuzz_drive_program)
  get_property(functions GLOBAL PROPERTY QUOREL_FUZZ_DRIVE_FUNCTIONS)
  get_property(table GLOBAL PROPERTY QUOREL_FUZZ_DRIVE_TABLE)
  get_property(libs GLOBAL PROPERTY QUOREL_FUZZ_DRIVE_LIBS)
  list(REMOVE_DUPLICATES libs)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/fuzzdrive/StandaloneReaderTable.cpp)
  file(CONFIGURE OUTPUT ${out} CONTENT "// Generated from fuzz/Standalone.cmake: the statement of each reader.
#include \"fuzz/FuzzReaderCalls.h\"
#include \"fuzz/StandaloneReaders.h\"

namespace {
@functions@} // namespace

const TStandaloneReader kStandaloneReaders[] = {
@table@};
const int kStandaloneReaderCount = int(sizeof(kStandaloneReaders) / sizeof(kStandaloneReaders[0]));
" @ONLY)
  add_executable(quorel_fuzzdrive ${PROJECT_SOURCE_DIR}/fuzz/StandaloneDriver.cpp
                 ${PROJECT_SOURCE_DIR}/fuzz/FuzzReader.cpp ${out})
  target_compile_definitions(quorel_fuzzdrive PRIVATE QUOREL_FUZZ_STANDALONE)
  target_link_libraries(quorel_fuzzdrive PRIVATE quorel_fuzzdrive_support ${libs})
  set_target_properties(quorel_fuzzdrive PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
endfunction()

quorel_fuzz_driver(mrc  mrc "ReadMRCFile(path, out, error)" "mrc,map" ${QUOREL_REAL_DATA}/mrc)
quorel_fuzz_driver(tiff tif "ReadTIFFFile(path, out, error)" "tif,tiff" ${QUOREL_REAL_DATA}/tiff)
quorel_fuzz_driver(dm   dm3 "ReadDMFile(path, out, error)" "dm3,dm4" ${QUOREL_REAL_DATA}/dm)
quorel_fuzz_driver(ser  ser "ReadSERFile(path, out, error)" "ser" ${QUOREL_REAL_DATA}/tia)
quorel_fuzz_driver(emi  emi "SERMetadataSpace(path)" "emi" ${QUOREL_REAL_DATA}/tia)
quorel_fuzz_driver(ebn  ebn "ReadEBNFile(path, out, error)" "ebn" ${PROJECT_SOURCE_DIR}/fuzz/corpus/ebn)
quorel_fuzz_driver(hdf  h5  "OpenHDFFileRecord(path, *std::make_unique<HDFFileRecord>(), error)" "emd,h5,hdf" ${QUOREL_REAL_DATA}/emd)
quorel_fuzz_driver(hdf_data emd "FuzzHDFDatasets(path, true)" "emd,h5,hdf" ${QUOREL_REAL_DATA}/emd)
quorel_fuzz_driver(image_dm3 dm3 "FuzzImageFromFile(path)" "dm3" ${QUOREL_REAL_DATA}/dm)
quorel_fuzz_driver(image_dm4 dm4 "FuzzImageFromFile(path)" "dm4" ${QUOREL_REAL_DATA}/dm)
quorel_fuzz_driver(image_ser ser "FuzzImageFromFile(path)" "ser" ${QUOREL_REAL_DATA}/tia)
quorel_fuzz_driver(image_mrc mrc "FuzzImageFromFile(path)" "mrc,map" ${QUOREL_REAL_DATA}/mrc)
quorel_fuzz_driver(mrc_openers mrc "FuzzMRCOpeners(path)" "mrc,map" ${QUOREL_REAL_DATA}/mrc
                   SETUP "SetUpMRCOpenerFuzzing()" SEEDS ${PROJECT_SOURCE_DIR}/fuzz/corpus/mrc)

# Documents and data files beside images: their steps are compiled once, with the
# simulation engine. The zone cells of the two hexagonal inputs in
# tests/data/untrusted take a second each, so only the committed seeds and the
# tests' own structure files are driven.
add_library(quorel_fuzzdrive_documents STATIC ${PROJECT_SOURCE_DIR}/fuzz/FuzzDocuments.cpp
            ${PROJECT_SOURCE_DIR}/fuzz/FuzzPeakFiles.cpp ${PROJECT_SOURCE_DIR}/fuzz/FuzzSeriesNames.cpp)
target_link_libraries(quorel_fuzzdrive_documents PUBLIC quorel_fuzzdrive_support quorel_simulation_engine quorel_peaks)
set_target_properties(quorel_fuzzdrive_documents PROPERTIES AUTOMOC OFF)
set(doc_drive SETUP "SetUpDocumentFuzzing()" LIBS quorel_fuzzdrive_documents)
quorel_fuzz_driver(at_doc at "FuzzSimulationDocument(path)" "at" ${PROJECT_SOURCE_DIR}/tests/simulation/engine/data
                   ${doc_drive} SEEDS ${PROJECT_SOURCE_DIR}/tests/crystal/data)
quorel_fuzz_driver(xyz_doc xyz "FuzzSimulationDocument(path)" "xyz" ${PROJECT_SOURCE_DIR}/tests/data/untrusted/xyz_doc
                   ${doc_drive})
quorel_fuzz_driver(lay_doc lay "FuzzSimulationDocument(path)" "lay" ${PROJECT_SOURCE_DIR}/fuzz/corpus/lay_doc ${doc_drive})
quorel_fuzz_driver(result_file iout "FuzzResultFile(path)" "iout,pout,mout,hout" ${PROJECT_SOURCE_DIR}/fuzz/corpus/result_file
                   ${doc_drive})
quorel_fuzz_driver(aout aout "FuzzAmplitudeFile(path)" "aout" ${PROJECT_SOURCE_DIR}/fuzz/corpus/aout ${doc_drive})
quorel_fuzz_driver(wisdom txt "FuzzWisdomFile(path)" "txt" ${PROJECT_SOURCE_DIR}/fuzz/corpus/wisdom ${doc_drive})
quorel_fuzz_driver(peak_text txt "FuzzPeakTextFile(path)" "txt" ${PROJECT_SOURCE_DIR}/fuzz/corpus/peak_text ${doc_drive})
quorel_fuzz_driver(peak3d_text txt "FuzzPeak3DTextFile(path)" "txt" ${PROJECT_SOURCE_DIR}/fuzz/corpus/peak3d_text
                   ${doc_drive})
quorel_fuzz_driver(series_name txt "FuzzSeriesName(path)" "txt" ${PROJECT_SOURCE_DIR}/fuzz/corpus/series_name ${doc_drive})

# The focal-series files: MAL files and reconstruction parameter files.
add_library(quorel_fuzzdrive_focalseries STATIC ${PROJECT_SOURCE_DIR}/fuzz/FuzzFocalSeries.cpp)
target_link_libraries(quorel_fuzzdrive_focalseries PUBLIC quorel_fuzzdrive_documents quorel_reconstruction)
set_target_properties(quorel_fuzzdrive_focalseries PROPERTIES AUTOMOC OFF)
set(series_drive SETUP "SetUpDocumentFuzzing()" LIBS quorel_fuzzdrive_focalseries)
quorel_fuzz_driver(mal mal "FuzzMALFile(path)" "mal" ${PROJECT_SOURCE_DIR}/tests/data/untrusted/mal ${series_drive})
quorel_fuzz_driver(reconstruction_parameters txt "FuzzReconstructionParameterFile(path)" "txt"
                   "" ${series_drive})
quorel_fuzz_driver(aberration_file txt "FuzzAberrationFile(path)" "txt" ${PROJECT_SOURCE_DIR}/fuzz/corpus/aberration_file
                   ${series_drive})

# The CIF tokenizer and parser, with the library's own tests' real files as seeds.
add_library(quorel_fuzzdrive_cif STATIC ${PROJECT_SOURCE_DIR}/fuzz/FuzzCif.cpp)
target_link_libraries(quorel_fuzzdrive_cif PUBLIC quorel_fuzzdrive_support quorel_cif)
set_target_properties(quorel_fuzzdrive_cif PROPERTIES AUTOMOC OFF)
quorel_fuzz_driver(cif cif "FuzzCifFile(path)" "cif" ${QUOREL_REAL_DATA}/cif LIBS quorel_fuzzdrive_cif)

# Sinogram text files (the script's sinogram and backproject).
add_library(quorel_fuzzdrive_sinogram STATIC ${PROJECT_SOURCE_DIR}/fuzz/FuzzSinogram.cpp)
target_link_libraries(quorel_fuzzdrive_sinogram PUBLIC quorel_fuzzdrive_support quorel_tomography)
set_target_properties(quorel_fuzzdrive_sinogram PROPERTIES AUTOMOC OFF)
quorel_fuzz_driver(sinogram txt "FuzzSinogramFile(path)" "txt" ${PROJECT_SOURCE_DIR}/fuzz/corpus/sinogram
                   LIBS quorel_fuzzdrive_sinogram)

# Structure-refinement settings files (Load Refinement Data).
add_library(quorel_fuzzdrive_refinement_settings STATIC ${PROJECT_SOURCE_DIR}/fuzz/FuzzRefinementSettings.cpp)
target_link_libraries(quorel_fuzzdrive_refinement_settings PUBLIC quorel_fuzzdrive_support quorel_refinement)
set_target_properties(quorel_fuzzdrive_refinement_settings PROPERTIES AUTOMOC OFF)
quorel_fuzz_driver(refinement_settings txt "FuzzRefinementSettingsFile(path)" "txt"
                   ${PROJECT_SOURCE_DIR}/fuzz/corpus/refinement_settings LIBS quorel_fuzzdrive_refinement_settings)

quorel_fuzz_drive_program()
