# The fuzz programs' core: the readers of outside bytes and what they need,
# relative to the project's root, and the fuzz targets. Read by
# tests/fuzz/CMakeLists.txt (tools/fuzz, with libFuzzer) and by the project's
# own build (tests/CMakeLists.txt), which links the same core without
# libFuzzer, so that a source missing here breaks the ordinary build.
set(QVT_FUZZ_CORE_SOURCES
    app/backoffice/help_html.cpp
    app/client/catalog_records.cpp
    app/client/http_text.cpp
    app/client/json_coercion.cpp
    app/client/money.cpp
    app/client/order.cpp
    app/client/orders_result.cpp
    app/client/palette.cpp
    app/client/realtime_parsing.cpp
    app/client/record_fields.cpp
    app/client/reply_document.cpp
    tests/fuzz/fuzz_entries.cpp)
set(QVT_FUZZ_TARGETS orders_reply_bytes order_records_json event_stream socket_message help_html help_html_helper)
# The help centre's helper program, which help_html_helper runs as a process.
set(QVT_FUZZ_HELPER_SOURCES
    app/backoffice/help_html.cpp
    app/backoffice/help_html_helper.cpp
    app/backoffice/help_html_parse.cpp)
