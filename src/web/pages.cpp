/*
 * Renders view structs into complete HTML pages, without reading a database or a request itself.
 * Each page function builds its content as Html and passes it to framed, which adds the header,
 * menu and notice, or straight to document when there is no session. Fixed tags come from
 * markup(u"..."); values go in through arg(), where a QString is escaped on conversion. Pieces
 * that contain tags must therefore stay Html: turned back into a QString, their tags would show as
 * text.
 */
#include "web/pages.h"

#include "core/stage_limits.h"

namespace {

// Shortens Html::markup for the literals below. The string is taken unescaped up to its
// terminating zero, so values belong in arg(), not here.
Html markup(const char16_t *literal) { return Html::markup(QString::fromUtf16(literal)); }

const QString applicationTitle = QStringLiteral("动态分布的工作流管理系统");

// The outermost shell of every page. The title is escaped here, while the body must arrive as
// finished Html.
Html document(const QString &title, const Html &body)
{
    return markup(u"<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                  u"<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                  u"<title>%1 - %2</title><link rel=\"stylesheet\" href=\"/style.css\"></head>"
                  u"<body>%3</body></html>\n")
        .arg({title, applicationTitle, body});
}

Html noticeLine(const PageFrame &frame)
{
    // An empty Html leaves no trace in framed's template, so a page without a notice gets no empty
    // box.
    if (frame.notice.isEmpty())
        return {};
    return markup(u"<p class=\"%1\" role=\"status\">%2</p>")
        .arg({frame.noticeIsError ? QStringLiteral("notice error") : QStringLiteral("notice"), frame.notice});
}

// Logging out is a form post, not a link, so it can carry the token from the frame. The frame's
// title serves twice, in the browser's title and as the page heading.
Html framed(const PageFrame &frame, const Html &content)
{
    const Html header = markup(u"<header><div class=\"app\">%1</div><div class=\"user\">%2</div>"
                               u"<nav><a href=\"/pending\">待我处理</a> <a href=\"/mine\">我的申请</a> "
                               u"<form method=\"post\" action=\"/logout\" class=\"inline\">"
                               u"<input type=\"hidden\" name=\"token\" value=\"%3\">"
                               u"<button type=\"submit\">退出</button></form></nav></header>")
                            .arg({applicationTitle, frame.userText, frame.formToken});
    return document(frame.title,
                    header
                        + markup(u"<main><h1>%1</h1>%2%3</main>").arg({frame.title, noticeLine(frame), content}));
}

// The leading space separates the attribute from the one before it: the radio button becomes
// value="0" checked.
Html checkedIf(bool checked) { return checked ? markup(u" checked") : Html(); }

} // namespace

// Uses document directly because there is no user yet for framed's header and menu. When the form
// is shown again, the typed name and login kind are filled in, but the password is not.
Html loginPage(const LoginPageView &view)
{
    const Html message = view.message.isEmpty()
                             ? Html()
                             : markup(u"<p class=\"notice error\" role=\"alert\">%1</p>").arg({view.message});
    // Both radio buttons take their state from the one employeeLogin flag, so exactly one is
    // checked.
    const Html form =
        markup(u"<main class=\"login\"><h1>登录</h1>%1"
               u"<form method=\"post\" action=\"/login\">"
               u"<input type=\"hidden\" name=\"token\" value=\"%2\">"
               u"<input type=\"hidden\" name=\"next\" value=\"%3\">"
               u"<fieldset><legend>登录方式</legend>"
               u"<label><input type=\"radio\" name=\"kind\" value=\"0\"%4> 员工</label> "
               u"<label><input type=\"radio\" name=\"kind\" value=\"1\"%5> 管理员</label></fieldset>"
               u"<label for=\"name\">员工号或用户名</label>"
               u"<input id=\"name\" name=\"name\" value=\"%6\" autocomplete=\"username\" required autofocus>"
               u"<label for=\"password\">密码</label>"
               u"<input id=\"password\" name=\"password\" type=\"password\" autocomplete=\"current-password\" "
               u"required>"
               u"<button type=\"submit\">登录</button></form></main>")
            .arg({message, view.formToken, view.next, checkedIf(view.employeeLogin),
                  checkedIf(!view.employeeLogin), view.typedName});
    return document(QStringLiteral("登录"),
                    markup(u"<header><div class=\"app\">%1</div></header>%2").arg({applicationTitle, form}));
}

Html pendingPage(const PageFrame &frame, const PendingPart &part)
{
    // The length of the whole list decides, not the rows of this part, so the message appears only
    // when nothing at all is waiting.
    if (part.total == 0)
        return framed(frame, markup(u"<p>没有等待您处理的申请。</p>"));
    Html items;
    for (const PendingRow &row : part.rows) {
        // Joined as plain text and escaped once, when it enters arg(). Without a name the number
        // stands alone, with no trailing space.
        const QString employee =
            row.employeeName.isEmpty() ? row.employeeNumber : row.employeeNumber + u' ' + row.employeeName;
        const QString waited = row.waited.isEmpty() ? QStringLiteral("—") : row.waited;
        // Kept as Html because the overdue form has its own span; it is then inserted as it is
        // into the entry's last line.
        const Html waitedPart =
            row.overdue ? markup(u"<span class=\"overdue\">已等待 %1 %2</span>").arg({waited, overdueMark})
                        : markup(u"已等待 %1").arg({waited});
        const Html standIn = row.standInMark.isEmpty()
                                 ? Html()
                                 : markup(u"<span class=\"standin\">%1</span>").arg({row.standInMark});
        // The whole entry is one link, which gives a large target on a phone. An empty standIn
        // simply disappears between the employee and the stage.
        items += markup(u"<li><a href=\"/request/%1\"><span class=\"what\">%2</span>"
                        u"<span class=\"who\">%3</span>%4<span class=\"when\">环节%5 · %6</span></a></li>")
                     .arg({row.key, row.workflow, employee, standIn, row.stage, waitedPart});
    }
    // The index just past the last row shown, counted from 0, which equals the last row's number
    // counted from 1. With first = 100, 100 rows and total = 250, it is 200: the text reads 101 to
    // 200, and the next part starts at from=200.
    const int last = part.first + int(part.rows.size());
    const Html count =
        part.total <= pendingPageSize
            ? markup(u"<p>共 %1 项</p>").arg({QString::number(part.total)})
            : markup(u"<p>共 %1 项，这是第 %2 至 %3 项（最早的在前）</p>")
                  .arg({QString::number(part.total), QString::number(part.first + 1), QString::number(last)});
    Html pages;
    // qMax keeps the start from going negative when first is not a multiple of the page size: from
    // 40, the link leads to 0, not -60.
    if (part.first > 0)
        pages += markup(u"<a href=\"/pending?from=%1\">上一页</a> ")
                     .arg({QString::number(qMax(0, part.first - pendingPageSize))});
    if (last < part.total)
        pages += markup(u"<a href=\"/pending?from=%1\">下一页</a>").arg({QString::number(last)});
    // Wrapped only when at least one link was added, so a list that fits on one page ends without
    // an empty paragraph.
    if (!pages.toString().isEmpty())
        pages = markup(u"<p class=\"pages\">%1</p>").arg({pages});
    return framed(frame, count + markup(u"<ul class=\"list\">%1</ul>").arg({items}) + pages);
}

// Shows every row it is given, in the given order; unlike pendingPage it does not split the list
// into parts.
Html ownRequestsPage(const PageFrame &frame, const QList<OwnRequestRow> &rows)
{
    if (rows.isEmpty())
        return framed(frame, markup(u"<p>您还没有提交过申请。</p>"));
    Html items;
    for (const OwnRequestRow &row : rows)
        items += markup(u"<li><a href=\"/request/%1\"><span class=\"what\">%2</span>"
                        u"<span class=\"who\">状态：%3</span><span class=\"when\">%4</span></a></li>")
                     .arg({row.key, row.workflow, row.status, row.where});
    return framed(frame, markup(u"<ul class=\"list\">%1</ul>").arg({items}));
}

namespace {

Html stagesTable(const QList<StageRow> &stages)
{
    Html rows;
    // The class attribute has to be Html: as a QString its quotes would be escaped and the row
    // would lose its highlight. Other rows get a plain tr.
    for (const StageRow &stage : stages)
        rows += markup(u"<tr%1><td>环节%2</td><td>%3</td><td>%4</td></tr>")
                    .arg({stage.current ? markup(u" class=\"current\"") : Html(), stage.stage, stage.position,
                          stage.decision});
    return markup(u"<h2>环节</h2><table><thead><tr><th>环节</th><th>职务</th><th>审批意见</th></tr></thead>"
                  u"<tbody>%1</tbody></table>")
        .arg({rows});
}

// Keeps the order of the rows it receives, and the ordered list numbers them from 1, so sorting is
// up to the caller.
Html roadList(const QList<RoadRow> &road)
{
    if (road.isEmpty())
        return markup(u"<h2>审批记录</h2><p>（无记录）</p>");
    Html items;
    for (const RoadRow &row : road) {
        const Html reason = row.reason.isEmpty() ? Html() : markup(u"<div>原因：%1</div>").arg({row.reason});
        // An entry without a stage drops the whole "环节" prefix, not only its number. The prefix is
        // built as plain text and escaped together with the stage when it enters the outer arg().
        items += markup(u"<li><div class=\"when\">%1</div><div>%2%3：%4（%5）</div>%6</li>")
                     .arg({row.time, row.stage.isEmpty() ? QString() : QStringLiteral("环节%1 ").arg(row.stage),
                           row.action, row.content, row.actor, reason});
    }
    return markup(u"<h2>审批记录</h2><ol class=\"road\">%1</ol>").arg({items});
}

// Both buttons submit the same form under the name "decision", and the browser sends only the
// value of the one pressed. The position appears in the captions alone, so the posted value stays
// 确认 or 驳回. The hidden version goes back with the decision, telling the handler which state of the
// request the user saw.
Html decisionForm(const PageFrame &frame, const RequestView &view)
{
    // A reason is asked for only where a rejection needs one, as at the workstation.
    const Html reason = view.reasonNeededOnRejection ? markup(
                            u"<label for=\"reason\">驳回原因（驳回时必填）</label>"
                            u"<textarea id=\"reason\" name=\"reason\" rows=\"3\" maxlength=\"500\"></textarea>")
                                                     : Html();
    return markup(u"<h2>审批</h2><form method=\"post\" action=\"/request/%1/decide\" class=\"decision\">"
                  u"<input type=\"hidden\" name=\"token\" value=\"%2\">"
                  u"<input type=\"hidden\" name=\"version\" value=\"%3\">%4"
                  u"<div class=\"buttons\">"
                  u"<button type=\"submit\" name=\"decision\" value=\"确认\">%5确认</button>"
                  u"<button type=\"submit\" name=\"decision\" value=\"驳回\" class=\"reject\">%5驳回</button>"
                  u"</div></form>")
        .arg({view.key, frame.formToken, view.version, reason, view.position});
}

} // namespace

// Puts the facts first, then the stages, the decision part and the record, so the user sees the
// request's state before the buttons.
Html requestPage(const PageFrame &frame, const RequestView &view)
{
    const QString employee =
        view.employeeName.isEmpty() ? view.employeeNumber : view.employeeNumber + u' ' + view.employeeName;
    Html content = markup(u"<dl class=\"facts\"><dt>工作流</dt><dd>%1</dd><dt>员工</dt><dd>%2</dd>"
                          u"<dt>状态</dt><dd>%3</dd><dt>当前环节</dt><dd>%4</dd></dl>")
                       .arg({view.workflow, employee, view.status, view.stageText});
    content += stagesTable(view.stages);
    // An offered decision takes precedence: whyNoDecision is shown only without the form, and if
    // it is empty too, nothing appears here.
    if (view.decisionOffered)
        content += decisionForm(frame, view);
    else if (!view.whyNoDecision.isEmpty())
        content += markup(u"<p class=\"why\">%1</p>").arg({view.whyNoDecision});
    content += roadList(view.road);
    return framed(frame, content);
}

Html messagePage(const PageFrame &frame, const QString &text, const QString &linkTarget, const QString &linkText)
{
    Html content = markup(u"<p>%1</p>").arg({text});
    // The target decides whether there is a link; with an empty one, linkText is ignored.
    if (!linkTarget.isEmpty())
        content += markup(u"<p><a href=\"%1\">%2</a></p>").arg({linkTarget, linkText});
    return framed(frame, content);
}

// Takes no PageFrame, since without a session there is neither a user nor a token for the logout
// form.
Html plainMessagePage(const QString &title, const QString &text)
{
    return document(title, markup(u"<header><div class=\"app\">%1</div></header><main><h1>%2</h1><p>%3</p>"
                                  u"<p><a href=\"/login\">登录</a></p></main>")
                               .arg({applicationTitle, title, text}));
}

QByteArray styleSheet()
{
    return QByteArrayLiteral(
        "*{box-sizing:border-box}"
        "body{margin:0;font-family:\"Noto Sans CJK SC\",\"Noto Sans SC\",sans-serif;font-size:16px;"
        "line-height:1.5;color:#1d2733;background:#f4f6f8}"
        "header{background:#20507a;color:#fff;padding:.6em 1em}"
        "header .app{font-weight:bold}header .user{font-size:.9em;opacity:.9}"
        "nav{margin-top:.4em}nav a{color:#fff;margin-right:1em}"
        "form.inline{display:inline}nav button{background:none;border:1px solid #fff;color:#fff;"
        "padding:.1em .8em;border-radius:3px;font-size:.9em}"
        "main{max-width:48em;margin:0 auto;padding:1em}h1{font-size:1.3em}h2{font-size:1.1em;margin-top:1.4em}"
        ".notice{background:#e4f2e4;border-left:4px solid #3a8a3a;padding:.5em .8em}"
        ".notice.error{background:#fbe9e7;border-left-color:#c0392b}"
        "ul.list{list-style:none;padding:0;margin:0}"
        "ul.list li a{display:block;background:#fff;margin-bottom:.5em;padding:.7em .9em;border-radius:4px;"
        "color:inherit;text-decoration:none;border:1px solid #d5dde5}"
        "ul.list span{display:block}.what{font-weight:bold}.when{color:#5a6b7b;font-size:.9em}"
        "ul.list span.overdue{display:inline;color:#c0392b;font-weight:bold}.standin{color:#8a5a00}"
        "table{border-collapse:collapse;width:100%;background:#fff}"
        "th,td{border:1px solid #d5dde5;padding:.4em;text-align:left;word-break:break-all}"
        "tr.current{background:#fff6d6}"
        "dl.facts{display:grid;grid-template-columns:6em 1fr;gap:.2em .8em}dl.facts dt{color:#5a6b7b}"
        "dl.facts dd{margin:0;word-break:break-all}"
        "ol.road{padding-left:1.4em}ol.road li{margin-bottom:.6em;word-break:break-all}"
        "label{display:block;margin-top:.8em}fieldset{border:none;padding:0;margin:0}"
        "fieldset label{display:inline;margin-right:1em}legend{padding:0;color:#5a6b7b}"
        "input[name=name],input[type=password],textarea{width:100%;padding:.5em;font-size:1em;"
        "border:1px solid #a9b7c4;border-radius:3px}"
        "button{font-size:1em;padding:.55em 1.2em;margin-top:1em;border:none;border-radius:4px;"
        "background:#20507a;color:#fff}"
        "button.reject{background:#b03a2e}.buttons button{margin-right:.6em}"
        "main.login{max-width:24em}main.login button{width:100%}");
}
