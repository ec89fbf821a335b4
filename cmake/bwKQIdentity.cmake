# The product's identity, written once. The generated header bwKQIdentity.h (target
# bwkq_identity) hands it to the code, and the bundle's Info.plist is configured from the same
# variables.
set(BWKQ_BUNDLE_ID com.brimwell.bwKQ)
set(BWKQ_SUBTYPE bwKQ)
set(BWKQ_MANUFACTURER BrWl)
set(BWKQ_COMPONENT_NAME "Brimwell: bwKQ")

# The version number 0xMMMMmmbb from the project's VERSION, written with eight hex digits.
math(EXPR BWKQ_VERSION_NUMBER
  "(${PROJECT_VERSION_MAJOR} << 16) | (${PROJECT_VERSION_MINOR} << 8) | ${PROJECT_VERSION_PATCH}")
math(EXPR version_hex "${BWKQ_VERSION_NUMBER}" OUTPUT_FORMAT HEXADECIMAL)
string(SUBSTRING "${version_hex}" 2 -1 version_hex)
string(LENGTH "${version_hex}" version_digits)
math(EXPR version_padding "8 - ${version_digits}")
string(REPEAT "0" ${version_padding} version_zeros)
set(BWKQ_VERSION_HEX "0x${version_zeros}${version_hex}")

# A four-character code is its four bytes, first byte highest.
foreach(code SUBTYPE MANUFACTURER)
  string(LENGTH "${BWKQ_${code}}" code_length)
  if(NOT code_length EQUAL 4)
    message(FATAL_ERROR "BWKQ_${code} \"${BWKQ_${code}}\" is not a four-character code")
  endif()
  string(HEX "${BWKQ_${code}}" BWKQ_${code}_HEX)
  string(TOUPPER "${BWKQ_${code}_HEX}" BWKQ_${code}_HEX)
endforeach()

set(BWKQ_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/bwKQIdentity.h.in ${BWKQ_GENERATED_DIR}/bwKQIdentity.h
               @ONLY)
add_library(bwkq_identity INTERFACE)
target_include_directories(bwkq_identity INTERFACE ${BWKQ_GENERATED_DIR})
