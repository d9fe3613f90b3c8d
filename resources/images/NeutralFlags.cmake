# Writes a neutral flag showing its code for every country code that has no flag of its own:
# cmake -DSOURCE_DIR=<hand-drawn flags> -DOUTPUT_DIR=<folder> -P NeutralFlags.cmake
set(codes
    ad ae af ag ai al am ao aq ar as at au aw ax az ba bb bd be bf bg bh bi bj bl bm bn bo bq br
    bs bt bv bw by bz ca cc cd cf cg ch ci ck cl cm cn co cr cu cv cw cx cy cz de dj dk dm do dz
    ec ee eg eh er es et fi fj fk fm fo fr ga gb gd ge gf gg gh gi gl gm gn gp gq gr gs gt gu gw
    gy hk hm hn hr ht hu id ie il im in io iq ir is it je jm jo jp ke kg kh ki km kn kp kr kw ky
    kz la lb lc li lk lr ls lt lu lv ly ma mc md me mf mg mh mk ml mm mn mo mp mq mr ms mt mu mv
    mw mx my mz na nc ne nf ng ni nl no np nr nu nz om pa pe pf pg ph pk pl pm pn pr ps pt pw py
    qa re ro rs ru rw sa sb sc sd se sg sh si sj sk sl sm sn so sr ss st sv sx sy sz tc td tf tg
    th tj tk tl tm tn to tr tt tv tw tz ua ug um us uy uz va vc ve vg vi vn vu wf ws xk ye yt za
    zm zw)
file(MAKE_DIRECTORY ${OUTPUT_DIR})
foreach(code IN LISTS codes)
    if(EXISTS ${SOURCE_DIR}/${code}.svg)
        continue()
    endif()
    string(TOUPPER ${code} label)
    set(svg "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"40\" viewBox=\"0 0 60 40\">\
<rect x=\"0.5\" y=\"0.5\" width=\"59\" height=\"39\" fill=\"#E5E7EB\" stroke=\"#9CA3AF\"/>\
<text x=\"30\" y=\"26\" font-family=\"sans-serif\" font-size=\"17\" font-weight=\"bold\" \
fill=\"#4B5563\" text-anchor=\"middle\">${label}</text></svg>\n")
    file(WRITE ${OUTPUT_DIR}/${code}.svg.tmp "${svg}")
    file(COPY_FILE ${OUTPUT_DIR}/${code}.svg.tmp ${OUTPUT_DIR}/${code}.svg ONLY_IF_DIFFERENT)
    file(REMOVE ${OUTPUT_DIR}/${code}.svg.tmp)
endforeach()
