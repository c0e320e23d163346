// Release notes from Markdown (GitHub's dialect: tables, strikethrough, task lists, autolinks).
// The tokens are drawn as elements, never as HTML: raw HTML is dropped, an image shows its
// alternative text, and only http(s) links are live, opened through the shell.

import type { ComponentChildren } from "preact";
import { Lexer, type Token, type Tokens } from "marked";
import { t } from "../../i18n/language";

const LIVE_LINK = /^https?:\/\//i;

const ENTITIES: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', "#39": "'", apos: "'", nbsp: "\u00a0" };

function decode(text: string): string {
  return text.replace(/&(amp|lt|gt|quot|#39|apos|nbsp);/g, (_, name: string) => ENTITIES[name]);
}

interface Props {
  markdown: string;
  onOpenLink: (url: string) => void;
}

export function ReleaseNotes({ markdown, onOpenLink }: Props) {
  const tokens = new Lexer({ gfm: true }).lex(markdown);

  const inline = (list: Token[] | undefined): ComponentChildren[] => (list ?? []).map((token, index) => inlineToken(token, index));

  function inlineToken(token: Token, key: number): ComponentChildren {
    switch (token.type) {
      case "text": {
        const text = token as Tokens.Text;
        return text.tokens ? <span key={key}>{inline(text.tokens)}</span> : decode(text.text);
      }
      case "escape":
        return decode((token as Tokens.Escape).text);
      case "strong":
        return <strong key={key}>{inline((token as Tokens.Strong).tokens)}</strong>;
      case "em":
        return <em key={key}>{inline((token as Tokens.Em).tokens)}</em>;
      case "del":
        return <del key={key}>{inline((token as Tokens.Del).tokens)}</del>;
      case "codespan":
        return <code key={key}>{decode((token as Tokens.Codespan).text)}</code>;
      case "br":
        return <br key={key} />;
      case "image":
        return decode((token as Tokens.Image).text);
      case "link": {
        const link = token as Tokens.Link;
        const children = inline(link.tokens);
        if (!LIVE_LINK.test(link.href)) return <span key={key}>{children}</span>;
        return (
          <a
            key={key}
            href={link.href}
            rel="noopener noreferrer"
            onClick={(event) => {
              event.preventDefault();
              onOpenLink(link.href);
            }}
          >
            {children}
          </a>
        );
      }
      case "checkbox":
        return <input key={key} type="checkbox" disabled checked={(token as Tokens.Checkbox).checked} aria-label={t("任务")} />;
      default:
        // Raw HTML and anything unknown: nothing.
        return null;
    }
  }

  function block(token: Token, key: number): ComponentChildren {
    switch (token.type) {
      case "heading": {
        const heading = token as Tokens.Heading;
        const Tag = `h${Math.min(6, heading.depth + 3)}` as "h4";
        return <Tag key={key}>{inline(heading.tokens)}</Tag>;
      }
      case "paragraph":
        return <p key={key}>{inline((token as Tokens.Paragraph).tokens)}</p>;
      case "text": {
        const text = token as Tokens.Text;
        return <span key={key}>{text.tokens ? inline(text.tokens) : decode(text.text)}</span>;
      }
      case "code":
        return (
          <pre key={key}>
            <code>{(token as Tokens.Code).text}</code>
          </pre>
        );
      case "blockquote":
        return <blockquote key={key}>{(token as Tokens.Blockquote).tokens.map(block)}</blockquote>;
      case "hr":
        return <hr key={key} />;
      case "list": {
        const list = token as Tokens.List;
        const items = list.items.map((item, index) => (
          <li key={index} class={item.task ? "task" : undefined}>
            {item.tokens.map((child, at) => (child.type === "checkbox" ? inlineToken(child, at) : block(child, at)))}
          </li>
        ));
        return list.ordered ? (
          <ol key={key} start={typeof list.start === "number" ? list.start : undefined}>
            {items}
          </ol>
        ) : (
          <ul key={key}>{items}</ul>
        );
      }
      case "table": {
        const table = token as Tokens.Table;
        return (
          <div key={key} class="table-scroll">
            <table>
              <thead>
                <tr>
                  {table.header.map((cell, index) => (
                    <th key={index}>{inline(cell.tokens)}</th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {table.rows.map((row, index) => (
                  <tr key={index}>
                    {row.map((cell, at) => (
                      <td key={at}>{inline(cell.tokens)}</td>
                    ))}
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        );
      }
      default:
        return null;
    }
  }

  return (
    <section class="release-notes" aria-label={t("更新说明")} data-testid="release-notes">
      {tokens.map(block)}
    </section>
  );
}
